#pragma once

#include "cli_options.hpp"

namespace rastek::cli {

// `rastek --vram FILE|DIR -o vram.png`: the images of a directory's TIM files, or those a search
// finds in a file (nothing written but the picture), drawn where they go in video memory into a
// new PNG file of 4096 x 512 pixels, four a 16-bit unit, so that every image's texels stay whole.
// Prints a line for each block that lies over another's: UPPER<TAB>PART<TAB>LOWER<TAB>PART, the
// parts "pixels" or "clut". Exit status: 0 drawn; 2 an INPUT that does not exist; 253 the PNG file
// exists (never replaced) or can't be created; 254 it can't be written; a search's own status
// when it did not end normally.
int drawVram(const CliOptions& options);

} // namespace rastek::cli
