#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_layer.hpp"

namespace rastek::putback {

// What became of a PNG file saved beside a TIM file of an output directory with a record.
enum class SavedPngRecord {
    Recorded,     // a new line names it as the image's PNG, drawn with the colour table given
    NotRecorded,  // no record in the directory, or no line of it names the TIM file
    TimEdited,    // the TIM file no longer holds the image as it was taken out: a PNG drawn from
                  // it would be converted against colours the image lacks
    NameTaken,    // another image of the record has that name as its TIM or PNG file
    Failed,       // the record could not be read or added to (errno)
};

// Makes the PNG file `pngName`, drawn from the TIM file `timName` with colour table `clut`, the
// PNG of that image in the record of `directory`: a new line for the image (the last good line
// that names a file is the one that counts), its other fields as the last line of the image has
// them. The record is read and the line added under one hold of the record's lock.
SavedPngRecord recordSavedPng(const std::string& directory, const std::string& timName,
                              const std::string& pngName, std::uint32_t clut,
                              FileLayer& files = posixFileLayer());

// A PNG file saved beside a TIM file, for recordSavedPngs.
struct SavedPng {
    std::string timName;
    std::string pngName;
    std::uint32_t clut = 0;
};

struct SavedPngOutcome {
    SavedPngRecord record = SavedPngRecord::NotRecorded;
    int error = 0;  // errno, for Failed
};

// The same for many PNG files of one directory, the record read once and their lines added under
// the same hold of its lock: what became of each, in the order given.
std::vector<SavedPngOutcome> recordSavedPngs(const std::string& directory, const std::vector<SavedPng>& pngs,
                                             FileLayer& files = posixFileLayer());

} // namespace rastek::putback
