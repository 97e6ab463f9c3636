#pragma once

#include <QApplication>
#include <QFont>

// The application object: the program's title, names and icon, and the handler of exceptions
// that an event handler lets escape.
class RastekApplication : public QApplication {
public:
    RastekApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The font of message boxes and help pop-ups, in the face of the program's windows.
    static QFont programFont();
};
