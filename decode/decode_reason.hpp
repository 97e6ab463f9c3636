#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rastek::decode {

// Why an image's layout, its decoding or the conversion of an edited file was refused, or what
// the conversion warns of: its kind and the values it names, in the order listed here, for a
// program that words it in a language of its own. englishText gives the command line's words.
enum class DecodeWhy : std::uint8_t {
    None,                  // nothing refused
    CutShort,              // {bytes the image needs, bytes there are}
    WidthNotWholePixels,   // {a 24-bit image's width field}
    PixelLengthsDisagree,  // {the pixel block's length, width, height, the length they need}
    TableLengthsDisagree,  // {the colour table block's length, width, height, the length they need}
    TooFewColours,         // {colours, colours a table holds, bits a pixel}
    EmptyImage,            // {width, height} of the pixel block
    TooShort,              // {size, bytes of a header}
    NotTim,                // the first byte is not 0x10
    UnknownMode,           // {the mode byte}
    NoSuchTable,           // {colour table, how many the image has}
    NoMemoryForPixels,     // {width, height}
    ImageNotTim,           // the original is no TIM image
    TimHeadersMissing,     // the edited TIM's headers are not all there
    OtherMode,             // {the TIM's mode, the image's}
    TimNotWhole,           // inner: why the edited TIM is no whole image
    OtherTableCount,       // {the TIM's, the image's}
    OtherTableRect,        // {the TIM's rectangle or "" for none, the image's}
    OtherPixelRect,        // {the TIM's rectangle, the image's}
    PixelsBeginElsewhere,  // {the TIM's first pixel byte, the image's}
    HeadersDiffer,         // warning {byte}
    OtherLength,           // {the TIM's length, the image's}
    ImageUnreadable,       // the original can't be read
    ImageNoPicture,        // inner: why the original has no picture
    NotInTable,            // {pixels, colour table, x, y, colour "#rrggbb" or "#rrggbbaa"}
    TooManyToFit,          // {pixels, colour table, the most that are fitted}
    FitFailed,             // libimagequant found no table
    TableFitted,           // warning {colour table, colours changed, "(x, y)" in video memory}
    NoRoom,                // warning {colour table, pixels that took the nearest colour}
    AlphaLeftOut,          // warning {pixels}: a 24-bit image has no transparency
    MoreBytesAsked,        // more bytes asked for than the image has
    NoMemoryToConvert,
    NotPng,
    OtherSize,             // {the PNG's width, height, the image's width, height}
    PngDamaged,            // {libpng's message}
    PngEndsEarly,
    PngPixelsStopShort,    // {libpng's last warning or ""}
    PngColourPastPalette,  // {x, y, colour, palette size}
    NoMemoryForPngPixels,
    PngUnreadable,         // {the system's reason}
    PngUnopenable,         // {the system's reason}
    NoMemoryToReadPng,
    PngNoMoreRows,
    NotGreyOfRamp,         // {pixels, levels of the ramp, x, y, colour} of an image without a colour
                           // table, drawn with a grey ramp
    SystemError,           // {the system's reason}
    NoLongerHeld,          // the file no longer holds the image where it was found
    TooLargeToShow,        // {bytes}: an image read whole to be drawn
    NoTableOfItsOwn,       // {bits a pixel}: an image asked for a colour table that has none
    TableNotWhole,         // the colour table's bytes are not all there
    Count
};

struct DecodeReason {
    DecodeReason() = default;
    DecodeReason(DecodeWhy why, std::vector<std::string> whyValues = {}, std::vector<DecodeReason> innerReason = {})
        : kind(why), values(std::move(whyValues)), inner(std::move(innerReason))
    {
    }

    DecodeWhy kind = DecodeWhy::None;
    std::vector<std::string> values;
    std::vector<DecodeReason> inner;  // the reason it stands on, for TimNotWhole and ImageNoPicture

    bool empty() const { return kind == DecodeWhy::None; }
};

// The reason in the command line's words; empty for None.
std::string englishText(const DecodeReason& why);

} // namespace rastek::decode
