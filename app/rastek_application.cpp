#include "rastek_application.hpp"

#include <QIcon>

#include "platform/qt/exception_routing.hpp"
#include "platform/qt/message_box.hpp"

RastekApplication::RastekApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("rastek95"));
    setApplicationDisplayName(rastek::kApplicationTitle);
    setApplicationVersion(QStringLiteral("0.15"));
    setDesktopFileName(QStringLiteral("rastek95"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/rastek95.xpm")));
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
