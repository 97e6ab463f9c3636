#include "message_box.hpp"

#include <QApplication>
#include <QMessageBox>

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
        installedSink()(text);
        return;
    }
    if (!parent) parent = QApplication::activeWindow();
    QMessageBox::information(parent, kApplicationTitle, text, QMessageBox::Ok);
}

MessageSink setMessageSink(MessageSink sink)
{
    return std::exchange(installedSink(), std::move(sink));
}

} // namespace rastek
