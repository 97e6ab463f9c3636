/*
 * Runs the main window until its closed signal quits the event loop, unless the command line was
 * already answered.
 */
#include <exception>

#include "command_line.hpp"
#include "platform/qt/exception_routing.hpp"
#include "rastek_application.hpp"
#include "tform1.hpp"

int main(int argc, char** argv)
{
    if (const auto status = answerInformationRequest(argc, argv)) return *status;
    RastekApplication application(argc, argv);
    // The application outlives this block, so it still exists when the handler shows the error.
    try {
        TForm1 form;
        QObject::connect(&form, &TForm1::closed, &application, &QApplication::quit);
        form.show();
        RastekApplication::exec();
    } catch (const std::exception& error) {
        rastek::showStandardException(error);
    }
    return 0;
}
