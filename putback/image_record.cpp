/*
 * Gathers what is known of one image and turns it into a line of JSON. The facts come from the
 * search alone, or also from reading the written file for its layout and digest; a caller may then
 * fill in the disc file. imageRecord makes the object from them and jsonLine its text. No state is
 * kept between calls.
 */
#include "image_record.hpp"

#include "decode/sha256_digest.hpp"
#include "decode/tim_png.hpp"

namespace rastek::putback {
namespace {

using Json = nlohmann::ordered_json;

Json rectangle(const decode::VramRect& rect)
{
    // nlohmann::json reads a list of pairs that each begin with a string as an object, not as an
    // array.
    return {{"x", rect.x}, {"y", rect.y}, {"w", rect.width}, {"h", rect.height}};
}

} // namespace

ImageFacts foundImageFacts(const FoundImage& image, std::string path)
{
    // The values follow the order of ImageFacts' fields; the three empty ones are layout, digest
    // and disc file. Without damage the count must be 0, which imageRecord takes as nothing to
    // report.
    ImageFacts facts{std::move(path), image.offset, image.length, image.mode, {}, {}, {},
                     image.damage ? *image.damage : SectorDamage{}, std::nullopt};
    if (const ContainerPlace* container = image.container)
        facts.container = ContainerFacts{container->kind, container->disc, container->track};
    return facts;
}

ImageFacts writtenImageFacts(const FoundImage& image, std::string path, const std::string& file, int& error)
{
    ImageFacts facts = foundImageFacts(image, std::move(path));
    decode::TimHeaderCapture capture;
    decode::Sha256Digest digest;
    // Both take each piece in the same pass, so the file is read once. After a failed read the
    // layout and digest are still filled in, so error has to be looked at before they are used.
    error = decode::readInPieces(file, [&](const std::uint8_t* data, std::size_t count) {
        capture.add(data, count);
        digest.add(data, count);
    });
    facts.layout = capture.layout();
    facts.sha256 = digest.finish();
    return facts;
}

Json imageRecord(const ImageFacts& facts)
{
    // An ordered_json keeps its keys in the order they are set: moving a line below changes the
    // order in the output.
    Json record;
    setName(record, "path", facts.path);
    record["offset"] = facts.offset;
    record["length"] = facts.length;
    record["mode"] = facts.mode;
    record["bpp"] = decode::bitsPerPixelOf(facts.mode);
    const std::optional<decode::TimLayout>& layout = facts.layout.layout;
    // Without a layout the picture's keys stay, with null, and "error" further down tells why.
    record["width"] = layout ? Json(layout->width) : Json();
    record["height"] = layout ? Json(layout->height) : Json();
    record["cluts"] = layout ? Json(layout->tableCount) : Json();
    record["vram"] = layout ? rectangle(layout->pixels) : Json();
    record["clut_vram"] = layout && layout->tables ? rectangle(*layout->tables) : Json();
    if (facts.layout.irregular) record["irregular"] = decode::irregularityNames(facts.layout.irregular);
    record["sha256"] = decode::toHex(facts.sha256);
    if (facts.discFile) setName(record, "disc_file", facts.discFile->path);
    else record["disc_file"] = nullptr;
    record["disc_offset"] = facts.discFile ? Json(facts.discFile->offset) : Json();
    if (facts.container) {
        record["container"] = facts.container->kind;
        if (facts.container->disc > 0) record["disc"] = facts.container->disc;
        record["track"] = facts.container->track;
    }
    if (!layout) record["error"] = facts.layout.error;
    if (facts.damage.count > 0) {
        record["damaged_sectors"] = facts.damage.first;
        record["damaged_sector_count"] = facts.damage.count;
    }
    return record;
}

std::string jsonLine(const Json& record)
{
    // The indent of -1 keeps the object on one line, and JSON escapes line breaks within strings,
    // so the one added here ends the record.
    return record.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

} // namespace rastek::putback
