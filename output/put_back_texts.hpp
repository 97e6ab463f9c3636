#pragma once

#include <QString>

#include "putback/put_back.hpp"

// The put-back's and the undo's problems and notes in the window's words, made from the kind of
// each and the values it names.
QString reasonText(const rastek::putback::Problem& problem);
// A reason of the conversion of an edited file, or of an image's layout.
QString decodeText(const rastek::decode::DecodeReason& why);
// A reason of the undo; its English text where it has no kind.
QString reasonText(const rastek::putback::Reason& why, const std::string& english);
// "FILE : REASON".
QString problemLine(const rastek::putback::Problem& problem);
