#pragma once

#include <optional>

// Answers --version and --help (-h) on standard output before the application object exists,
// so that neither opens a window nor needs a display. Returns the exit status when it answered;
// nothing when the program is to start as usual (Qt's own options pass through to Qt).
std::optional<int> answerInformationRequest(int argc, const char* const* argv);
