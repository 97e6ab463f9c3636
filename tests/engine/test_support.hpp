#pragma once

// Shared pieces of the engine tests: a scratch directory that is current while a test runs, a
// host that records what the engine asks of the window, a sink that records the images found,
// and small file helpers.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_run.hpp"
#include "platform/file_layer.hpp"
#include "engine/image_sink.hpp"
#include "engine/run_host.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace rastek::test {

using timgen::Bytes;

// Block sizes the scanner tests run with: the smallest the engine allows, odd ones, and the
// program's own.
inline const std::vector<std::size_t> kTestBlockSizes = {20, 21, 23, 64, 1000, kBlockSize};

// A fresh directory holding "in/" and "out/"; "in/" is current while the object lives. The
// engine resolves relative names against the current directory, so every test gets its own.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path in() const { return root_ / "in"; }
    std::filesystem::path out() const { return root_ / "out"; }
    // The output base for a base name: the "out/" directory and the name.
    std::string outBase(const std::string& base = "ABC") const { return (out() / base).string(); }

private:
    std::filesystem::path root_;
    std::filesystem::path previous_;
};

void writeFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes readFile(const std::filesystem::path& path);
// The names in a directory, sorted.
std::vector<std::string> listNames(const std::filesystem::path& directory);
// `count` bytes of filler that hold no 0x10 byte, so that they can never start an image.
using timgen::quietFiller;
Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t length);
// A mode 2 image of `totalLength` bytes (22 and up, even); content from `seed`.
Bytes directImageOfLength(std::size_t totalLength, std::uint32_t seed);

// Records every call the engine makes, in order, as "kind" or "kind:argument". Cancel and Skip
// are requested at chosen calls of processEvents (counted from 1).
class RecordingHost : public RunHost {
public:
    std::vector<std::string> calls;
    std::vector<EngineMessage> messages;
    std::vector<std::string> skipList;
    std::deque<std::optional<std::string>> answers;  // given to askNewBaseName in turn
    int eventCalls = 0;
    int cancelAtEvent = 0;  // 0: never
    int skipAtEvent = 0;
    bool cancel = false;
    bool skip = false;
    bool cancelOnAsk = false;  // the run is cancelled while a new base name is asked for
    std::function<void(const std::string&)> onSearchFile;  // runs when a file's search starts
    std::function<void(int)> onEvents;  // runs at every processEvents, given its number

    void showTotalCount(std::int64_t count) override;
    void showNameCount(std::int64_t count) override;
    void showOutputName(const std::string& name) override;
    void showCopyCount(std::int64_t count) override;
    void showDirectory(const std::string& directory) override;
    void showSearchFile(const std::string& fileName) override;
    void showProgress(int step) override;
    void processEvents() override;
    bool cancelRequested() override { return cancel; }
    bool skipRequested() override { return skip; }
    void clearSkipRequest() override;
    std::optional<std::string> askNewBaseName(const std::string& oldName,
                                              const std::string& reason) override;
    void showMessage(const EngineMessage& message) override;
    void noteDirectoryFailure(const std::string& path, int systemError) override;
    void noteDirectoryVanished(const std::string& path) override;
    // "unreadable:PATH@OFFSET+BYTES", "unreadImage:PATH@OFFSET (at ERROR OFFSET)"
    void noteUnreadable(const std::string& path, const UnreadableStretch& stretch) override;
    void noteUnreadImage(const FoundImage& image, std::uint64_t errorOffset, int systemError) override;
    // "damagedContainer:PATH:COUNT@FIRST"
    void noteDamagedContainer(const std::string& path, const SectorDamage& damage) override;
    void noteTimFilePassedOver(const std::string& path, ExtractFlags flags) override;
    void playEngineSignal(ExtractFlags flags, const std::string& signalFile) override;
    std::vector<std::string> skipExtensions() override { return skipList; }

    // The recorded calls whose kind is one of `kinds`, in order.
    std::vector<std::string> callsOf(std::initializer_list<std::string> kinds) const;
    std::string lastCall() const { return calls.empty() ? std::string() : calls.back(); }
    // The count of images taken out as the status window shows it last; 0 before any.
    std::int64_t lastTotalShown() const;
};

struct Found {
    std::string path;
    std::uint64_t offset;
    std::uint64_t length;
    Bytes bytes;
    // The damaged sectors the image was read through: how many, and the first of them.
    std::uint64_t damagedCount = 0;
    std::vector<std::uint64_t> damaged;
    bool zeroed = false;  // some of them of a container's damaged blocks
    // The container's kind, disc and track; empty for any other file.
    std::string container = {};
    unsigned disc = 0;
    unsigned track = 0;
    bool operator==(const Found&) const = default;
};

// Failure messages show where an image was found, not its bytes.
inline void PrintTo(const Found& found, std::ostream* os)
{
    *os << found.path << '@' << found.offset << '+' << found.length << " (" << found.bytes.size()
        << " bytes copied)";
}

// Collects the images and their bytes instead of writing output files.
class RecordingSink : public ImageSink {
public:
    std::vector<Found> images;

    SinkStatus beginImage(const FoundImage& image) override;
    bool wantsBytes() const override { return true; }
    bool write(const std::uint8_t* data, std::size_t count) override;
    SinkStatus finishImage() override;
    void discardImage() override;

private:
    std::optional<Found> open_;
};

// How an output file gets its name: an unnamed file is linked; where a file system has no
// unnamed files a temporary file is renamed, or linked where renames can't refuse to replace.
enum class Storage { Unnamed, Renamed, Linked };
inline const char* const kStorageNames[] = {"unnamed", "renamed", "linked"};
inline const Storage kStorages[] = {Storage::Unnamed, Storage::Renamed, Storage::Linked};

// The real file system as if it offered only what `storage` needs.
class StorageLayer : public FileLayer {
public:
    explicit StorageLayer(Storage storage) : storage_(storage) {}
    int createUnnamed(const char* directory) override;
    int renameNoReplace(const char* from, const char* to) override;

private:
    Storage storage_;
};

// Records where every read of an input file starts, and how many bytes it asks for.
class ReadLog : public FileLayer {
public:
    std::vector<std::uint64_t> reads;
    std::vector<std::size_t> sizes;
    ssize_t readAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) override
    {
        reads.push_back(offset);
        sizes.push_back(count);
        return FileLayer::readAt(fd, buffer, count, offset);
    }
};

// One engine call with the arguments most tests share.
struct EngineCall {
    std::string inputPattern = "*.*";
    std::string outputBase;
    std::string dirPattern;
    ExtractFlags flags = 0;
    std::uint64_t skipBytes = 0;
    std::int32_t startLevel = 1;
    std::size_t blockSize = kBlockSize;
    SectorReading sectors = SectorReading::Auto;
    Recognition recognition = Recognition::Regular;
    bool clutless = false;
    unsigned threads = 1;  // that decode compressed disc images
};

// `tally`, when given, gets what the call could not read.
RunResult runEngine(RunHost& host, const EngineCall& call, std::int32_t& totalCount,
                    ImageSink* sink = nullptr, FileLayer& files = posixFileLayer(),
                    SearchTally* tally = nullptr);

} // namespace rastek::test
