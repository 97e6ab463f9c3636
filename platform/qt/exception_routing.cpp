/*
 * Keeps one exception handler for the whole program and shows the exception's message while none
 * is set.
 */
#include "exception_routing.hpp"

#include <QString>

#include "message_box.hpp"

namespace rastek {
namespace {

ApplicationExceptionHandler& installedHandler()
{
    // Made on first use, so a caller that runs during static initialization finds it ready.
    static ApplicationExceptionHandler handler;
    return handler;
}

} // namespace

void setApplicationExceptionHandler(ApplicationExceptionHandler handler)
{
    installedHandler() = std::move(handler);
}

void handleApplicationException(const std::exception& error)
{
    if (installedHandler())
        installedHandler()(error);
    else
        showStandardException(error);
}

void showStandardException(const std::exception& error)
{
    showMessage(QString::fromUtf8(error.what()));
}

} // namespace rastek
