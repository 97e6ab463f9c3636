#pragma once

#include <exception>
#include <functional>

namespace rastek {

// The application's handler of exceptions that nothing else catches. The main window installs
// it; until then, and for exceptions it passes on, the exception's message is shown.
using ApplicationExceptionHandler = std::function<void(const std::exception&)>;

void setApplicationExceptionHandler(ApplicationExceptionHandler handler);
void handleApplicationException(const std::exception& error);
void showStandardException(const std::exception& error);

// Runs `action`; an exception it throws goes to the application's handler.
template <typename Action>
void runGuarded(Action&& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        handleApplicationException(error);
    }
}

} // namespace rastek
