/*
 * Walks the arguments from left to right and lets the first help or version option decide what is
 * printed. An answered request gives status 0, and an empty optional tells the caller to go on to
 * the window.
 */
#include "command_line.hpp"

#include <cstring>
#include <iostream>

#include "platform/version.hpp"

namespace {

constexpr char kUsage[] =
    "Usage: rastek95 [--help] [--version] [Qt options]\n"
    "The desktop program of Rastek for windows 95: finds PlayStation TIM images inside files\n"
    "and copies each one, byte for byte, into a numbered file of its own (Save0001.TIM, ...).\n"
    "Its settings file Rastek95.ini is kept in the directory it starts in.\n"
    "\n"
    "  -h, --help     Print this help and exit\n"
    "  --version      Print the program's name and version and exit\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are passed to Qt.\n"
    "The command line rastek does the same work without a window; see rastek95(1), rastek(1).\n";

// Compares contents with strcmp, whole and case-sensitive, so neither "-H" nor "--help=x" matches
// "--help".
bool isOneOf(const char* argument, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (std::strcmp(argument, name) == 0) return true;
    return false;
}

} // namespace

std::optional<int> answerInformationRequest(int argc, const char* const* argv)
{
    // Index 0 is skipped as the program's name. With "--version --help" only the version is
    // printed.
    for (int index = 1; index < argc; ++index) {
        if (isOneOf(argv[index], {"-h", "--help"})) {
            std::cout << kUsage;
            return 0;
        }
        if (isOneOf(argv[index], {"--version"})) {
            std::cout << rastek::versionLine("rastek95") << '\n';
            return 0;
        }
    }
    return std::nullopt;
}
