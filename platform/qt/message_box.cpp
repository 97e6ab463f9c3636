/*
 * Shows a text in a modal box or, while a sink is installed, hands it to that sink instead;
 * showMessage and setMessageSink share the one sink.
 */
#include "message_box.hpp"

#include <QApplication>
#include <QMessageBox>
#include <cstring>

#include "unbroken_words.hpp"

namespace rastek {
namespace {

MessageSink& installedSink()
{
    static MessageSink sink;
    return sink;
}

} // namespace

void showMessage(const QString& text, QWidget* parent)
{
    if (installedSink()) {
        // The sink gets the text as passed, without the word joiners added for the box.
        installedSink()(text);
        return;
    }
    // With no active window either, the box has no parent.
    if (!parent) parent = QApplication::activeWindow();
    QMessageBox::information(parent, kApplicationTitle, withUnbrokenWords(text), QMessageBox::Ok);
}

QString withPlace(const QString& text, const QString& path, int systemError)
{
    QString place = u'\n' + path;
    if (systemError != 0) place += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(systemError));
    return text + place;
}

MessageSink setMessageSink(MessageSink sink)
{
    return std::exchange(installedSink(), std::move(sink));
}

} // namespace rastek
