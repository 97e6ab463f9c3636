#pragma once

#include <QString>

#include "decode/thumbnail.hpp"
#include "putback/put_back.hpp"

// The put-back's and the undo's problems and notes in the window's words, made from the kind of
// each and the values it names.
QString reasonText(const rastek::putback::Problem& problem);
// A reason of the conversion of an edited file, or of an image's layout.
QString decodeText(const rastek::decode::DecodeReason& why);
// Why a window draws no picture of an image, as the preview and the thumbnail sheet say it.
QString notShownText(const rastek::decode::NotShown& why);
// An image of more pixels than a window draws (4096 x 512).
QString tooLargeText(std::uint32_t width, std::uint32_t height);
// A reason of the undo; its English text where it has no kind.
QString reasonText(const rastek::putback::Reason& why, const std::string& english);
// "FILE : REASON".
QString problemLine(const rastek::putback::Problem& problem);
