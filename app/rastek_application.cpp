#include "rastek_application.hpp"

#include <QFont>
#include <QIcon>

#include "platform/qt/exception_routing.hpp"
#include "platform/version.hpp"

RastekApplication::RastekApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // No display name is set: under X11 Qt would append it to every window title that does not
    // already end with it ("Signal Wav — ..."), and each window's title is the program's own.
    setApplicationName(QStringLiteral("rastek95"));
    setApplicationVersion(QString::fromLatin1(rastek::kVersion));
    setDesktopFileName(QStringLiteral("rastek95"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/rastek95.xpm")));
    setFont(programFont());
}

QFont RastekApplication::programFont()
{
    return QFont(QStringLiteral("IPAPGothic"), 9);
}

bool RastekApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        rastek::handleApplicationException(error);
        return false;
    }
}
