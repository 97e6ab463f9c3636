#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extract_flags.hpp"
#include "platform/file_layer.hpp"
#include "output_file.hpp"
#include "image_sink.hpp"
#include "run_host.hpp"
#include "written_images.hpp"

namespace rastek {

inline constexpr int kNameLength = 8;

// Output names: a base of at most 7 characters, zeros and the running number, always 8
// characters (ABC00001), then ".TIM". Lengths count Unicode characters of the UTF-8 text.
// The name and path are composed into buffers that keep their capacity, so that counting an
// image allocates nothing.
class OutputNaming {
public:
    // `outputBase` is the output directory, '/', and the base name.
    explicit OutputNaming(const std::string& outputBase);

    const std::string& directory() const { return directory_; }
    // The name field with ".TIM": the base padded with '0' and the counter's digits at the end.
    // When the number no longer fits, the digits overwrite the end of the base.
    const std::string& fileName() const { return fileName_; }
    const std::string& path() const { return path_; }
    std::string nameField() const { return fileName_.substr(0, fileName_.size() - 4); }

    std::int64_t nameCounter() const { return nameCounter_; }
    bool fits() const;
    void advance();
    // A new base starts again at number 0: its name shows only the base and zeros until the
    // next image is counted.
    void restartWithBase(const std::string& base);

private:
    void setBase(const std::string& base);
    void compose(std::string_view digits);

    std::string directory_;
    std::vector<std::string> baseCharacters_;
    bool baseUsable_ = true;
    std::int64_t nameCounter_ = 0;
    std::string fileName_;
    std::string path_;
};

int countCharacters(const std::string& utf8);

// Writes every accepted image to the next free output name. A name is free only when nothing
// exists under it; taken names are stepped over (OPTU) or a new base is asked for. An image gets
// its name only when it is complete (OutputFile); a name taken by someone else meanwhile is
// passed over the same way.
class OutputWriter final : public ImageSink {
public:
    OutputWriter(RunHost& host, FileLayer& files, const std::string& outputBase,
                 std::int32_t& totalCount, ExtractFlags flags, const std::string& signalFile,
                 OutputOptions options = {});
    ~OutputWriter() override;

    const OutputNaming& naming() const { return naming_; }

    SinkStatus beginImage(const FoundImage& image) override;
    bool wantsBytes() const override { return true; }
    bool write(const std::uint8_t* data, std::size_t count) override;
    SinkStatus finishImage() override;
    void discardImage() override;
    // At the end of the engine call: the observer finishes what it holds (runEnding).
    SinkStatus finishRun();

private:
    // Counts the image, settles a free output name and creates the output for it.
    SinkStatus OpenNextOutput(const std::string& inputName);
    void showCounts();
    SinkStatus chooseFreeName(const std::string& inputName);
    bool isFree() const;
    SinkStatus publish();
    // A copy of an image already written: dropped, counted, reported.
    SinkStatus leaveOut(const FirstImage& first, const std::string& digest);
    std::optional<SinkStatus> passOverTakenName(const std::string& inputName);
    bool askForNewBase(const std::string& inputName);
    SinkStatus refuseCreation(int error, const std::string& path);
    void uncount();

    RunHost& host_;
    FileLayer& files_;
    OutputNaming naming_;
    std::int32_t& totalCount_;
    ExtractFlags flags_;
    std::string signalFile_;
    OutputOptions options_;
    OutputFile output_;
    std::optional<FoundImage> image_;  // the image being written
    bool counted_ = false;             // the image being written is counted, not yet named
};

} // namespace rastek
