/*
 * Numbers each extracted image, finds a name nothing exists under, and gives the file that name
 * once its bytes are complete. An image goes through beginImage, write and then finishImage, or
 * discardImage when it is dropped. Without options_.unique the name is chosen before the file is
 * opened; with it, finishImage first compares the digest of the bytes, so a copy uses up no
 * number. The total count rises while a name is being chosen, and counted_ marks an image that is
 * in that total but not yet published, so that dropping it lowers the total once.
 */
#include "output_naming.hpp"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <iterator>

namespace rastek {
namespace {

// Splits UTF-8 text into characters; a stray byte counts as a character of its own.
std::vector<std::string> splitCharacters(const std::string& utf8)
{
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        std::size_t end = i + 1;
        // Takes continuation bytes only, so a sequence that is cut short ends early and the next
        // character keeps its own lead byte: C3 41 gives two characters, C3 A9 one.
        while (end < utf8.size() && end < i + length &&
               (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            ++end;
        characters.push_back(utf8.substr(i, end - i));
        i = end;
    }
    return characters;
}

int countDigits(std::int64_t value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

int countCharacters(const std::string& utf8)
{
    return int(splitCharacters(utf8).size());
}

OutputNaming::OutputNaming(const std::string& outputBase)
{
    const auto slash = outputBase.rfind('/');
    const auto split = slash == std::string::npos ? 0 : slash + 1;
    directory_ = outputBase.substr(0, split);
    setBase(outputBase.substr(split));
    compose("1");  // before the first image the name already shows number 1
}

void OutputNaming::setBase(const std::string& base)
{
    baseCharacters_ = splitCharacters(base);
    // A name must stay inside the output directory.
    baseUsable_ = base.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// Builds a name of kNameLength characters: digits at the right, the base from the left, zeros
// between. If kNameLength were 8, base AB and digits 12 would give AB000012.TIM. Digits win where
// the two overlap, which cuts the base; fits() tells whether that happened. Surplus leading digits
// are dropped.
void OutputNaming::compose(std::string_view digits)
{
    const std::size_t shown = std::min<std::size_t>(digits.size(), kNameLength);
    digits.remove_prefix(digits.size() - shown);
    fileName_.clear();
    for (std::size_t i = 0; i < kNameLength; ++i) {
        if (i >= kNameLength - shown) fileName_ += digits[i - (kNameLength - shown)];
        else if (i < baseCharacters_.size()) fileName_ += baseCharacters_[i];
        else fileName_ += '0';
    }
    fileName_ += ".TIM";
    path_.assign(directory_);
    path_ += fileName_;
}

bool OutputNaming::fits() const
{
    return baseUsable_ && int(baseCharacters_.size()) + countDigits(nameCounter_) <= kNameLength;
}

void OutputNaming::advance()
{
    ++nameCounter_;
    // A 64-bit number takes at most 20 characters, sign included, so to_chars has room. It writes
    // no terminator, hence the view with a length.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), nameCounter_).ptr;
    compose({digits, std::size_t(end - digits)});
}

void OutputNaming::restartWithBase(const std::string& base)
{
    setBase(base);
    // The next advance() gives number 1; until then the name shows the base padded with zeros.
    nameCounter_ = 0;
    compose({});
}

OutputWriter::OutputWriter(RunHost& host, FileLayer& files, const std::string& outputBase,
                           std::int32_t& totalCount, ExtractFlags flags,
                           const std::string& signalFile, OutputOptions options)
    : host_(host), files_(files), naming_(outputBase), totalCount_(totalCount), flags_(flags),
      signalFile_(signalFile), options_(std::move(options)), output_(files, naming_.directory())
{
    removeDeadLeftovers(files_, naming_.directory());
    host_.showOutputName(naming_.fileName());
}

OutputWriter::~OutputWriter() = default;

void OutputWriter::showCounts()
{
    host_.showNameCount(naming_.nameCounter());
    host_.showTotalCount(totalCount_);
    host_.showOutputName(naming_.fileName());
}

SinkStatus OutputWriter::beginImage(const FoundImage& image)
{
    image_.emplace(image);
    counted_ = false;
    if (!options_.unique) return OpenNextOutput(image.name);
    // The name waits until the bytes are all seen: a copy gets none, and is never counted.
    options_.unique->digest().reset();
    // No name is chosen yet, so a failure is reported with the directory.
    if (!output_.create()) return refuseCreation(errno, naming_.directory());
    return SinkStatus::Ok;
}

SinkStatus OutputWriter::OpenNextOutput(const std::string& inputName)
{
    if (const SinkStatus status = chooseFreeName(inputName); status != SinkStatus::Ok)
        return status;
    if (!output_.create()) {
        // Saved first, as the host calls in uncount() may change errno.
        const int error = errno;
        uncount();
        return refuseCreation(error, naming_.path());
    }
    counted_ = true;
    return SinkStatus::Ok;
}

// The image counted last is not kept: the count of images taken out goes back down. Its number
// is not given again.
void OutputWriter::uncount()
{
    --totalCount_;
    host_.showTotalCount(totalCount_);
}

// Counts the image under the next name that nothing exists under.
SinkStatus OutputWriter::chooseFreeName(const std::string& inputName)
{
    for (;;) {
        // Each try raises the total and passOverTakenName lowers it again, so however many names
        // are passed over, the image counts once on success and not at all on refusal. The name's
        // number is not lowered, so the next try moves on.
        ++totalCount_;
        naming_.advance();
        showCounts();
        if (naming_.fits() && isFree()) return SinkStatus::Ok;
        if (auto refused = passOverTakenName(inputName)) return *refused;
    }
}

bool OutputWriter::isFree() const
{
    const std::string& path = naming_.path();
    if (files_.exists(path.c_str())) return false;
    // The companion files share the stem, so a leftover one makes the whole number taken. The 4 is
    // the length of the ".TIM" that compose() appends.
    const std::string stem = path.substr(0, path.size() - 4);  // without ".TIM"
    for (const std::string& extension : options_.companionExtensions)
        if (files_.exists((stem + extension).c_str())) return false;
    return true;
}

// The current name can't be used: the next number is tried (OPTU) or a new base asked for.
std::optional<SinkStatus> OutputWriter::passOverTakenName(const std::string& inputName)
{
    --totalCount_;
    // A higher number can't cure a name that doesn't fit, so even under OPTU a new base is asked
    // for then.
    if ((flags_ & OPTU) && naming_.fits()) return std::nullopt;
    if (askForNewBase(inputName)) return std::nullopt;
    // Error 0: no system call failed here, the name was just not replaced.
    return host_.cancelRequested() ? SinkStatus::Cancelled : refuseCreation(0, naming_.path());
}

bool OutputWriter::askForNewBase(const std::string& inputName)
{
    // Must be read before restartWithBase, which changes what fits() answers.
    const char* reason = naming_.fits() ? kReasonTaken : kReasonTooLong;
    const std::optional<std::string> base = host_.askNewBaseName(naming_.fileName(), reason);
    if (!base) return false;
    naming_.restartWithBase(*base);
    host_.showSearchFile(inputName);
    host_.showTotalCount(totalCount_);
    host_.showOutputName(naming_.fileName());
    return true;
}

SinkStatus OutputWriter::refuseCreation(int error, const std::string& path)
{
    host_.playEngineSignal(flags_, signalFile_);
    host_.showMessage({kMessageCannotCreate, path, error});
    return SinkStatus::CannotCreate;
}

bool OutputWriter::write(const std::uint8_t* data, std::size_t count)
{
    if (options_.unique) options_.unique->digest().add(data, count);
    return output_.write(data, count);
}

SinkStatus OutputWriter::finishImage()
{
    std::string digest;
    if (options_.unique) {
        digest = options_.unique->digest().finish();
        if (const std::optional<FirstImage> first = options_.unique->firstOf(digest))
            return leaveOut(*first, digest);
        // The bytes are already in the open file, so a refusal must drop it here.
        if (const SinkStatus status = chooseFreeName(image_->name); status != SinkStatus::Ok) {
            output_.discard();
            return status;
        }
        counted_ = true;
    }
    if (const SinkStatus status = publish(); status != SinkStatus::Ok) return status;
    // Remembered only after publishing, so that later copies refer to a file that got its name.
    if (options_.unique) options_.unique->remember(digest, *image_, naming_.fileName());
    return options_.observer ? options_.observer->imageWritten(*image_, naming_.path())
                             : SinkStatus::Ok;
}

SinkStatus OutputWriter::leaveOut(const FirstImage& first, const std::string& digest)
{
    output_.discard();
    options_.unique->countCopy();
    host_.showCopyCount(options_.unique->copies());
    if (options_.observer)
        options_.observer->imageLeftOut({*image_, first, naming_.directory() + std::string(first.name), digest});
    return SinkStatus::Ok;
}

// Gives the complete image its name; a name that someone else took meanwhile is passed over
// like any taken name.
SinkStatus OutputWriter::publish()
{
    for (;;) {
        switch (output_.publish(naming_.path())) {
        case OutputFile::Publish::Done:
            // The image now stays in the total, even if discardImage is called afterwards.
            counted_ = false;
            return SinkStatus::Ok;
        // Leaves counted_ set and the file undropped; discardImage settles both.
        case OutputFile::Publish::Failed: return SinkStatus::CannotWrite;
        case OutputFile::Publish::NameTaken: break;
        }
        // A refusal has taken the image out of the count already.
        std::optional<SinkStatus> refused = passOverTakenName(image_->name);
        const SinkStatus status = refused ? *refused : chooseFreeName(image_->name);
        if (status != SinkStatus::Ok) {
            counted_ = false;
            output_.discard();
            return status;
        }
    }
}

SinkStatus OutputWriter::finishRun()
{
    return options_.observer ? options_.observer->runEnding() : SinkStatus::Ok;
}

void OutputWriter::discardImage()
{
    output_.discard();
    // An image refused, published or still without a name is not in the total, and lowering it
    // again would miscount.
    if (!counted_) return;
    counted_ = false;
    uncount();
}

} // namespace rastek
