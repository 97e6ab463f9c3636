// The main window's signal player and the end-of-play notice that closes both signal devices.
#include <QFileInfo>

#include "app/tform1.hpp"
#include "platform/qt/media_commands.hpp"

void TForm1::PlaySignal()
{
    const QString signalFile = ui.SignalPath->currentText();
    if (!ui.CheckOPTESS->isChecked() || !QFileInfo(signalFile).isFile()) return;
    rastek::playUnderAlias(QStringLiteral("pfg"), signalFile, this);
}

// The first notice from either device closes both, also a signal that is still sounding.
void TForm1::CloseSignals()
{
    rastek::sendMediaCommand(QStringLiteral("close pfg"));
    rastek::sendMediaCommand(QStringLiteral("close pf"));
}

void TForm1::customEvent(QEvent* event)
{
    if (event->type() == rastek::mediaNoticeEvent()) CloseSignals();
    QWidget::customEvent(event);
}
