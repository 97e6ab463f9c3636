/*
 * Runs the engine under test against a private directory and keeps what it reports and finds in
 * memory, where a test can compare it. One call builds an engine, applies the settings and
 * searches. Meanwhile the host appends each callback to one ordered list of strings, and the sink
 * gathers an image between its begin and finish calls. Test settings steer the run from inside
 * those callbacks, by raising cancel or skip or by handing out queued answers. A file layer can
 * also refuse some operations, to imitate a poorer file system.
 */
#include "test_support.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace rastek::test {

ScratchDir::ScratchDir() : previous_(fs::current_path())
{
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string; afterwards it holds the real path.
    std::string pattern = (fs::temp_directory_path() / "rastek-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    // in() and out() are built from root_, so root_ must be set before this.
    fs::create_directory(in());
    fs::create_directory(out());
    fs::current_path(in());
}

ScratchDir::~ScratchDir()
{
    // The error_code overloads keep file system failures from throwing out of the destructor. The
    // old directory becomes current again before the tree goes.
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    // Tests take permissions away; give them back so that everything can be removed.
    for (auto it = fs::recursive_directory_iterator(root_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Changing permissions follows symlinks, so a link could alter a file outside the scratch
        // tree. A directory gets its permissions back here before the increment tries to descend
        // into it.
        if (!it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_, ignored);
}

void writeFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

// A file that can't be opened gives empty bytes, the same as an empty file.
Bytes readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> listNames(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so comparisons need the sort.
    std::sort(names.begin(), names.end());
    return names;
}

// The range isn't checked: offset + length must not exceed the size of `bytes`.
Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t length)
{
    return Bytes(bytes.begin() + std::ptrdiff_t(offset),
                 bytes.begin() + std::ptrdiff_t(offset + length));
}

// For 22 bytes the width is (22 - 20) / 2 = 1. An odd length rounds down, so 23 also gives 22
// bytes. The 16-bit width limits the total to 20 + 2 x 65535 = 131090.
Bytes directImageOfLength(std::size_t totalLength, std::uint32_t seed)
{
    // L1 = 2 x W x H + 12 and total = L1 + 8, so W x H = (total - 20) / 2 with H = 1.
    return timgen::makeTim({.mode = 2,
                            .width = std::uint16_t((totalLength - 20) / 2),
                            .height = 1,
                            .seed = seed});
}

void RecordingHost::showTotalCount(std::int64_t count)
{
    calls.push_back("total:" + std::to_string(count));
}

// Takes the newest "total:" entry and parses what follows the prefix, so "total:7" gives 7.
std::int64_t RecordingHost::lastTotalShown() const
{
    const std::vector<std::string> totals = callsOf({"total"});
    return totals.empty() ? 0 : std::stoll(totals.back().substr(std::string("total:").size()));
}

void RecordingHost::showNameCount(std::int64_t count)
{
    calls.push_back("count:" + std::to_string(count));
}

void RecordingHost::showOutputName(const std::string& name)
{
    calls.push_back("output:" + name);
}

void RecordingHost::showCopyCount(std::int64_t count)
{
    calls.push_back("copies:" + std::to_string(count));
}

void RecordingHost::showDirectory(const std::string& directory)
{
    calls.push_back("directory:" + directory);
}

void RecordingHost::showSearchFile(const std::string& fileName)
{
    calls.push_back("search:" + fileName);
    // Runs after the call is recorded and before the engine gets control back, so a test can
    // change host state in mid-run.
    if (onSearchFile) onSearchFile(fileName);
}

void RecordingHost::showProgress(int step)
{
    calls.push_back("progress:" + std::to_string(step));
}

void RecordingHost::processEvents()
{
    // Counting comes before the comparisons, so the first call is number 1 and a setting of 0
    // never matches.
    ++eventCalls;
    calls.push_back("events");
    if (eventCalls == cancelAtEvent) cancel = true;
    if (eventCalls == skipAtEvent) skip = true;
    if (onEvents) onEvents(eventCalls);
}

void RecordingHost::clearSkipRequest()
{
    calls.push_back("clearSkip");
    skip = false;
}

// An empty queue answers nullopt, just as a queued nullopt does. The answer is copied out before
// pop_front destroys it.
std::optional<std::string> RecordingHost::askNewBaseName(const std::string& oldName,
                                                         const std::string& reason)
{
    calls.push_back("ask:" + oldName + "|" + reason);
    if (cancelOnAsk) cancel = true;
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}

void RecordingHost::noteDamagedContainer(const std::string& path, const SectorDamage& damage)
{
    // Three damaged sectors starting with 17 give "PATH:3@17"; with no sector listed, nothing
    // follows the '@'.
    calls.push_back("damagedContainer:" + path + ':' + std::to_string(damage.count) + '@' +
                    (damage.first.empty() ? std::string() : std::to_string(damage.first[0])));
}

void RecordingHost::showMessage(const EngineMessage& message)
{
    calls.push_back("message:" + message.text);
    messages.push_back(message);
}

void RecordingHost::noteDirectoryFailure(const std::string& path, int)
{
    calls.push_back("directoryFailure:" + path);
}

void RecordingHost::noteDirectoryVanished(const std::string& path)
{
    calls.push_back("directoryVanished:" + path);
}

void RecordingHost::noteUnreadable(const std::string& path, const UnreadableStretch& stretch)
{
    // EIO is the expected error and stays out of the text; another one is appended, as in
    // "PATH@2048+512 error 13".
    calls.push_back("unreadable:" + path + "@" + std::to_string(stretch.fileOffset) + "+" +
                    std::to_string(stretch.fileBytes) + (stretch.error == EIO ? "" : " error " + std::to_string(stretch.error)));
}

void RecordingHost::noteUnreadImage(const FoundImage& image, std::uint64_t errorOffset, int systemError)
{
    calls.push_back("unreadImage:" + image.path + "@" + std::to_string(image.offset) + " (at " +
                    std::to_string(errorOffset) + (systemError == EIO ? "" : " error " + std::to_string(systemError)) + ")");
}

void RecordingHost::noteTimFilePassedOver(const std::string& path, ExtractFlags)
{
    calls.push_back("timPassedOver:" + path);
}

void RecordingHost::playEngineSignal(ExtractFlags, const std::string&)
{
    calls.push_back("signal");
}

std::vector<std::string> RecordingHost::callsOf(std::initializer_list<std::string> kinds) const
{
    std::vector<std::string> picked;
    for (const auto& call : calls) {
        // Without a colon find returns npos and substr keeps the whole string, so bare entries
        // such as "signal" match too. Kinds must match exactly.
        const std::string kind = call.substr(0, call.find(':'));
        if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) picked.push_back(call);
    }
    return picked;
}

SinkStatus RecordingSink::beginImage(const FoundImage& image)
{
    // Replaces any image still open. The damage and container fields keep their defaults unless
    // the pointers below are set.
    open_ = Found{image.path, image.offset, image.length, {}};
    if (image.damage) {
        open_->damagedCount = image.damage->count;
        open_->damaged = image.damage->first;
        open_->zeroed = image.damage->zeroed;
    }
    if (const ContainerPlace* place = image.container) {
        open_->container = place->kind;
        open_->disc = place->disc;
        open_->track = place->track;
    }
    return SinkStatus::Ok;
}

bool RecordingSink::write(const std::uint8_t* data, std::size_t count)
{
    // Needs an image opened by beginImage, since open_ is dereferenced unchecked. Successive
    // pieces are appended in call order.
    open_->bytes.insert(open_->bytes.end(), data, data + count);
    return true;
}

SinkStatus RecordingSink::finishImage()
{
    images.push_back(std::move(*open_));
    // Moving the value out leaves the optional engaged, so it has to be reset explicitly.
    open_.reset();
    return SinkStatus::Ok;
}

void RecordingSink::discardImage()
{
    open_.reset();
}

int StorageLayer::createUnnamed(const char* directory)
{
    if (storage_ == Storage::Unnamed) return FileLayer::createUnnamed(directory);
    // The error Linux gives for O_TMPFILE on a file system that lacks unnamed files.
    errno = EOPNOTSUPP;
    return -1;
}

int StorageLayer::renameNoReplace(const char* from, const char* to)
{
    if (storage_ != Storage::Linked) return FileLayer::renameNoReplace(from, to);
    // Linux's renameat2 reports EINVAL when the file system doesn't support the requested flag.
    // Only Linked refuses here; the other two modes reach the real rename.
    errno = EINVAL;
    return -1;
}

RunResult runEngine(RunHost& host, const EngineCall& call, std::int32_t& totalCount,
                    ImageSink* sink, FileLayer& files, SearchTally* tally)
{
    // The engine lives only for this call, so settings don't carry over to the next one, and the
    // tally has to be copied out before returning.
    Engine engine(host, files);
    engine.setBlockSize(call.blockSize);
    engine.setSectorReading(call.sectors);
    engine.setRecognition(call.recognition);
    engine.setClutless(call.clutless);
    engine.setContainerOptions({call.threads});
    if (sink) engine.useImageSink(*sink);
    const RunResult result = engine.rastekpr(call.inputPattern, call.outputBase, call.dirPattern,
                                             totalCount, call.flags, call.skipBytes,
                                             call.startLevel, "signal.wav");
    if (tally) *tally = engine.tally();
    return result;
}

} // namespace rastek::test
