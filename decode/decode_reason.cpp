/*
 * Turns a DecodeReason, a kind with its values, into an English sentence. englishText looks up the
 * kind's template in kTexts, has englishValues reword the raw values (plurals, ranges, mode
 * names), and lets filled put them into the template. A reason can carry inner reasons; those are
 * worded by the same route and become further values. The lookup relies on kTexts following the
 * order of DecodeWhy, which is checked when the code is compiled.
 */
#include "decode_reason.hpp"

#include <array>
#include <cstddef>

#include "tim_decoder.hpp"

namespace rastek::decode {
namespace {

// One text a kind, %1, %2 ... standing for its values in order (as englishValues shows them).
struct Text {
    DecodeWhy kind;
    const char* text;
};

// The entry for a kind sits at its number less one, as None has no text. A new kind needs its text
// at the same position here, and a number such as %3 must match the place of the value in the list
// beside the enum.
constexpr Text kTexts[] = {
    {DecodeWhy::CutShort, "cut short: the image needs %1 bytes, there are %2"},
    {DecodeWhy::WidthNotWholePixels,
     "a 24-bit image's width field (%1) does not hold whole pixels: 2 x %1 bytes is no multiple of 3"},
    {DecodeWhy::PixelLengthsDisagree, "lengths disagree: the pixel block's length is %1, its %2 x %3 units need %4"},
    {DecodeWhy::TableLengthsDisagree,
     "lengths disagree: the colour table block's length is %1, its %2 x %3 colours need %4"},
    {DecodeWhy::TooFewColours, "the colour table holds %1 colours, fewer than the %2 a %3-bit image needs"},
    {DecodeWhy::EmptyImage, "empty image: the pixel block is %1 x %2 units"},
    {DecodeWhy::TooShort, "too short for a TIM image: %1 bytes, a header has %2"},
    {DecodeWhy::NotTim, "not a TIM image: the first byte is not 0x10"},
    {DecodeWhy::UnknownMode, "not a TIM image of a known kind: mode %1 (0, 1, 2, 3, 8 and 9 are known)"},
    {DecodeWhy::NoSuchTable, "colour table %1 does not exist: the image has %2"},
    {DecodeWhy::NoMemoryForPixels, "not enough memory for %1 x %2 pixels"},
    {DecodeWhy::ImageNotTim, "the image is no TIM image"},
    {DecodeWhy::TimHeadersMissing, "no TIM image: its headers are not all there"},
    {DecodeWhy::OtherMode, "another mode: the TIM is mode %1, the image mode %2"},
    {DecodeWhy::TimNotWhole, "the TIM is no whole image: %1"},
    {DecodeWhy::OtherTableCount, "another number of colour tables: the TIM has %1, the image %2"},
    {DecodeWhy::OtherTableRect, "another colour table rectangle: the TIM's is %1, the image's %2"},
    {DecodeWhy::OtherPixelRect, "another pixel rectangle: the TIM's is %1, the image's %2"},
    {DecodeWhy::PixelsBeginElsewhere, "the pixels begin elsewhere: at byte %1 of the TIM, at byte %2 of the image"},
    {DecodeWhy::HeadersDiffer, "the TIM's headers differ from the image's at byte %1: they are written as they are"},
    {DecodeWhy::OtherLength, "another length: the TIM is %1 bytes, the image %2"},
    {DecodeWhy::ImageUnreadable, "the image can't be read"},
    {DecodeWhy::ImageNoPicture, "the image is no picture (%1): only an edited TIM can replace it"},
    {DecodeWhy::NotInTable, "%1 that colour table %2 does not hold, the first at (%3, %4): %5"},
    {DecodeWhy::TooManyToFit,
     "%1 pixels have colours that colour table %2 does not hold: too many to fit a table to (at most %3)"},
    {DecodeWhy::FitFailed, "libimagequant could not fit the colours"},
    {DecodeWhy::TableFitted, "colour table %1 was fitted to the picture: %2 of its colours changed, and so do "
                             "other images that use it at %3 in video memory"},
    {DecodeWhy::NoRoom, "colour table %1 has no room for every new colour: %2 took the nearest colour it has"},
    {DecodeWhy::AlphaLeftOut, "a 24-bit image has no transparency: the alpha of %1 was left out"},
    {DecodeWhy::MoreBytesAsked, "asked for more bytes than the image has"},
    {DecodeWhy::NoMemoryToConvert, "not enough memory to convert the PNG"},
    {DecodeWhy::NotPng, "not a PNG file"},
    {DecodeWhy::OtherSize, "another size: the PNG is %1 x %2 pixels, the image %3 x %4"},
    {DecodeWhy::PngDamaged, "damaged PNG: %1"},
    {DecodeWhy::PngEndsEarly, "damaged PNG: the file ends too early"},
    {DecodeWhy::PngPixelsStopShort, "damaged PNG: its pixels stop short (%1)"},
    {DecodeWhy::PngColourPastPalette, "damaged PNG: the pixel at (%1, %2) has colour %3 of a palette of %4"},
    {DecodeWhy::NoMemoryForPngPixels, "not enough memory for the PNG's pixels"},
    {DecodeWhy::PngUnreadable, "can't read the PNG file: %1"},
    {DecodeWhy::PngUnopenable, "can't open the PNG file: %1"},
    {DecodeWhy::NoMemoryToReadPng, "not enough memory to read the PNG"},
    {DecodeWhy::PngNoMoreRows, "the PNG has no more rows"},
    {DecodeWhy::NotGreyOfRamp,
     "%1 of an image without a colour table %6 no grey of the ramp it is drawn with (%2 levels), the first at "
     "(%3, %4): %5"},
    {DecodeWhy::SystemError, "%1"},
    {DecodeWhy::NoLongerHeld, "the file no longer holds the image"},
    {DecodeWhy::TooLargeToShow, "too large to show: %1 bytes"},
    {DecodeWhy::NoTableOfItsOwn, "no colour table: it is a %1-bit image"},
    {DecodeWhy::TableNotWhole, "the table is not all there"},
};

constexpr bool textsInOrder()
{
    // The first entry must be kind 1, the second kind 2, and so on. This catches a text that is
    // missing in the middle or out of order.
    for (std::size_t i = 0; i < std::size(kTexts); ++i)
        if (std::size_t(kTexts[i].kind) != i + 1) return false;
    // Catches texts missing at the end: with 3 kinds after None, Count is 4 and the table must
    // hold 3 texts.
    return std::size(kTexts) + 1 == std::size_t(DecodeWhy::Count);
}
static_assert(textsInOrder(), "one text for each kind of reason, in the order of the kinds");

std::string value(const std::vector<std::string>& values, std::size_t i)
{
    // A reason built with too few values yields empty text here instead of a read past the end.
    return i < values.size() ? values[i] : std::string();
}

std::string pixels(const std::string& count)
{
    // The count is text already, so one is recognised as "1": "1 pixel", but "0 pixels" and "12
    // pixels".
    return count + (count == "1" ? " pixel" : " pixels");
}

std::string modeName(const std::string& mode)
{
    // An empty mode is read as 0, because std::stoul throws on text without a number. A mode for
    // which bitsPerPixelOf gives 0 is shown without a bit depth; with 4 bits, "8" becomes "8
    // (4-bit)".
    const int bits = bitsPerPixelOf(std::uint8_t(std::stoul(mode.empty() ? "0" : mode)));
    return mode + (bits ? " (" + std::to_string(bits) + "-bit)" : std::string());
}

// The values as the texts show them.
std::vector<std::string> englishValues(const DecodeReason& why)
{
    // Works on a copy, so the reason keeps its raw values for a program that words them itself.
    std::vector<std::string> values = why.values;
    // Replaces a value only where there is one, so a short list does not grow and the numbering of
    // the others holds.
    const auto set = [&](std::size_t i, std::string text) {
        if (i < values.size()) values[i] = std::move(text);
    };
    switch (why.kind) {
    case DecodeWhy::NoSuchTable: {
        // Tables are numbered from 0, so a count of "3" becomes "3 tables (0 to 2)". A missing
        // count is taken as 1 for the subtraction, which keeps std::stoull from throwing.
        const std::string count = value(values, 1);
        set(1, count == "1" ? "1 table (0)"
                            : count + " tables (0 to " + std::to_string(std::stoull(count.empty() ? "1" : count) - 1) + ")");
        break;
    }
    case DecodeWhy::OtherMode:
        for (std::string& mode : values) mode = modeName(mode);
        break;
    case DecodeWhy::OtherTableRect:
        // An image without a colour table gives an empty rectangle, which would leave a gap in the
        // sentence.
        for (std::string& rect : values)
            if (rect.empty()) rect = "none";
        break;
    case DecodeWhy::NotInTable: {
        // Noun and verb change together: "1 pixel has a colour", "7 pixels have colours". The
        // template goes on with "that colour table".
        const std::string count = value(values, 0);
        set(0, count + (count == "1" ? " pixel has a colour" : " pixels have colours"));
        break;
    }
    case DecodeWhy::NoRoom: set(1, pixels(value(values, 1))); break;
    case DecodeWhy::AlphaLeftOut: set(0, pixels(value(values, 0))); break;
    case DecodeWhy::NotGreyOfRamp:
        // Exactly five values must stand before the verb, because the template takes the verb as
        // %6. The verb is also chosen before the count is reworded: once values[0] reads "1 pixel"
        // it no longer equals "1".
        values.resize(5);
        values.push_back(values[0] == "1" ? "is" : "are");
        set(0, pixels(values[0]));
        break;
    case DecodeWhy::PngPixelsStopShort:
        // libpng may have given no warning, in which case the brackets in the text would be empty.
        if (value(values, 0).empty()) set(0, "no reason given");
        break;
    default: break;
    }
    // Inner reasons follow the outer one's values. TimNotWhole and ImageNoPicture have no values
    // of their own, so the inner sentence becomes their %1.
    for (const DecodeReason& inner : why.inner) values.push_back(englishText(inner));
    return values;
}

// The text with %1 to %9 replaced by the values, in one pass: a value's own "%1" stays.
std::string filled(const std::string& text, const std::vector<std::string>& values)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // One digit is read, so a template can name nine values. A '%' at the end of the text, or
        // before something other than 1 to 9, is copied as it is.
        const bool isNumber = text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9';
        if (!isNumber) {
            result += text[i];
            continue;
        }
        result += value(values, std::size_t(text[i + 1] - '1'));
        // Steps over the digit; the loop's own step passes the '%'.
        ++i;
    }
    return result;
}

} // namespace

std::string englishText(const DecodeReason& why)
{
    const auto kind = std::size_t(why.kind);
    // None has no template and Count is no kind. Both give an empty text, as does a number beyond
    // them, so the index below stays inside kTexts.
    if (kind == 0 || kind >= std::size_t(DecodeWhy::Count)) return {};
    return filled(kTexts[kind - 1].text, englishValues(why));
}

} // namespace rastek::decode
