/*
 * Makes ImagePlace records of images and reads their bytes back on demand. Records come by two
 * ways: placesOfDirectory reads the headers of the listed files, while PlacesSink takes a search's
 * images through beginImage, write and finishImage, until take hands the list over. Both ways stop
 * storing at kMostImages and count the rest in leftOut. readImageBytes later opens the file a
 * record names and reads its range, directly or through the sector layout.
 */
#include "image_places.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>

#include "decode/tim_png.hpp"
#include "sources/data_source.hpp"
#include "platform/dir_listing.hpp"
#include "putback/source_image.hpp"

namespace rastek::vram {
namespace {

std::string lastPart(const std::string& path)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path comes back.
    return path.substr(path.rfind('/') + 1);
}

std::string joined(const std::string& directory, const std::string& name)
{
    return directory.empty() || directory.back() == '/' ? directory + name : directory + '/' + name;
}

decode::DecodeReason systemError(int error)
{
    return {decode::DecodeWhy::SystemError, {std::strerror(error)}};
}

void describe(ImagePlace& place, const decode::LayoutResult& described)
{
    place.tim = described.layout;
    place.error = described.layout ? decode::DecodeReason() : described.why;
}

// The bytes of `place` in a file read through its sector layout, as the search reads them.
bool readThroughSectors(FileLayer& files, int fd, const ImagePlace& place, ImageBytes& result)
{
    const std::int64_t size = files.sizeOf(fd);
    if (size < 0) {
        result.error = systemError(errno);
        return false;
    }
    putback::SourceImage image(files, fd, std::uint64_t(size), place.layout, place.offset, place.length);
    if (!image.isHeld()) {
        result.error = {decode::DecodeWhy::NoLongerHeld};
        return false;
    }
    result.bytes.resize(std::size_t(place.length));
    if (image.read(0, result.bytes.data(), result.bytes.size())) return true;
    result.error = systemError(errno);
    return false;
}

} // namespace

ImagePlace placeOfTimFile(const std::string& path, const std::string& name)
{
    ImagePlace place;
    place.name = name;
    place.path = path;
    struct stat info {};
    // When stat fails the length stays 0; the reason is left to describeTimFile below.
    if (::stat(path.c_str(), &info) == 0) place.length = std::uint64_t(info.st_size);
    int error = 0;
    const decode::LayoutResult described = decode::describeTimFile(path, error);
    if (error != 0) {
        place.error = systemError(error);
        return place;
    }
    describe(place, described);
    return place;
}

Places placesOfDirectory(const std::string& directory)
{
    Places result;
    for (const std::string& name : listFiles(directory, "*.TIM")) {
        // Past the cap a file is only counted, its headers never read.
        if (result.places.size() == kMostImages) {
            ++result.leftOut;
            continue;
        }
        result.places.push_back(placeOfTimFile(joined(directory, name), name));
    }
    return result;
}

ImageBytes readImageBytes(const ImagePlace& place)
{
    ImageBytes result;
    // Checked before the file is opened and the buffer sized, so an outsized length costs no
    // allocation.
    if (place.length > putback::kLongestImageReadWhole) {
        result.error = {decode::DecodeWhy::TooLargeToShow, {std::to_string(place.length)}};
        return result;
    }
    FileLayer& files = posixFileLayer();
    const int fd = files.openForReading(place.path.c_str());
    if (fd < 0) {
        result.error = systemError(errno);
        return result;
    }
    if (place.layout == SectorLayout::Plain) {
        result.bytes.resize(std::size_t(place.length));
        const ssize_t got = readFully(files, fd, result.bytes.data(), result.bytes.size(), place.offset);
        // errno is taken here because the close below may overwrite it. A short count means the
        // file now ends before the place does.
        if (got < 0) result.error = systemError(errno);
        else if (std::uint64_t(got) < place.length) result.error = {decode::DecodeWhy::NoLongerHeld};
    } else {
        readThroughSectors(files, fd, place, result);
    }
    files.close(fd);
    // A failed read may have filled part of the buffer; clearing it means an error never comes
    // with bytes.
    if (!result.error.empty()) result.bytes.clear();
    return result;
}

SinkStatus PlacesSink::beginImage(const FoundImage& image)
{
    capture_ = {};
    if (found_.places.size() == kMostImages) {
        ++found_.leftOut;
        // With current_ empty, write and finishImage pass over this image and still report
        // success.
        current_.reset();
        return SinkStatus::Ok;
    }
    // An image at offset 2048 of /a/disc.bin is named disc.bin@2048, which tells apart several
    // images of one file.
    current_ = ImagePlace{lastPart(image.path) + '@' + std::to_string(image.offset), image.path,
                          image.offset, image.length, image.layout, std::nullopt, {}};
    return SinkStatus::Ok;
}

bool PlacesSink::write(const std::uint8_t* data, std::size_t count)
{
    if (current_) capture_.add(data, count);
    return true;
}

SinkStatus PlacesSink::finishImage()
{
    if (!current_) return SinkStatus::Ok;
    describe(*current_, capture_.layout());
    found_.places.push_back(std::move(*current_));
    current_.reset();
    return SinkStatus::Ok;
}

Places PlacesSink::take()
{
    // leftOut goes back to 0 along with the list, so the cap counts afresh.
    return std::exchange(found_, {});
}

} // namespace rastek::vram
