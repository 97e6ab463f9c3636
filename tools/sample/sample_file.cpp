/*
 * Appends pieces to one growing byte vector and logs offset, length and mode of those that begin
 * like an image, for printContents to list. Random filler draws its seeds from a single counter,
 * so the output depends on the order of the calls: adding or removing one changes the random bytes
 * after it.
 */
#include "sample_file.hpp"

#include <random>

namespace rastek::sample {

namespace {
const std::string kNeverAnImage = "-";
} // namespace

void SampleFile::addImage(const Bytes& image, std::string note)
{
    addPiece(image, {}, std::move(note));
}

void SampleFile::addSwitchImage(const Bytes& image, std::string option, std::string note)
{
    addPiece(image, std::move(option), std::move(note));
}

void SampleFile::addRejected(const Bytes& bytes, std::string note)
{
    addPiece(bytes, kNeverAnImage, std::move(note));
}

void SampleFile::addPiece(const Bytes& bytes, std::string option, std::string note)
{
    // Must run before place, while the size is still the new piece's offset. Reads byte 4 as the
    // mode, so a piece needs at least five bytes.
    pieces_.push_back({bytes_.size(), bytes.size(), bytes[4], std::move(option), std::move(note)});
    timgen::place(bytes_, bytes_.size(), bytes);
}

void SampleFile::addRandom(std::size_t count)
{
    timgen::place(bytes_, bytes_.size(), timgen::randomBytes(count, nextSeed()));
}

void SampleFile::addZeros(std::size_t count)
{
    bytes_.resize(bytes_.size() + count, 0);
}

void SampleFile::addFalseStarts(std::size_t count)
{
    // This generator sets the lengths (1 to 40); each stretch of garbage takes a further seed, so
    // 24 false starts use up 25.
    std::mt19937 generator(nextSeed());
    for (std::size_t i = 0; i < count; ++i) {
        timgen::place(bytes_, bytes_.size(), {0x10, 0, 0});
        const std::size_t garbage = 1 + generator() % 40;
        timgen::place(bytes_, bytes_.size(), timgen::randomBytes(garbage, nextSeed()));
    }
}

void SampleFile::addSmallNumberTable(std::size_t entries)
{
    std::mt19937 generator(nextSeed());
    Bytes table(4 * entries);
    for (std::size_t i = 0; i < entries; ++i) timgen::putLe32(table, 4 * i, generator() % 32);
    timgen::place(bytes_, bytes_.size(), table);
}

void SampleFile::makeSizeOdd()
{
    // Uses a seed just when the size is even, so a change of parity earlier on also shifts later
    // seeds.
    if (bytes_.size() % 2 == 0) addRandom(1);
}

void SampleFile::printContents(std::FILE* out) const
{
    std::fprintf(out, "%zu bytes\n%-8s %-7s %-4s %-20s %s\n", bytes_.size(), "offset", "length",
                 "mode", "found", "note");
    for (const Piece& piece : pieces_) {
        const std::string found = piece.option.empty()         ? "yes"
                                  : piece.option == kNeverAnImage ? "never"
                                                                  : "with " + piece.option;
        std::fprintf(out, "%-8zu %-7zu %-4u %-20s %s\n", piece.offset, piece.length, piece.mode,
                     found.c_str(), piece.note.c_str());
    }
}

} // namespace rastek::sample
