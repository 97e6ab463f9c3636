#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/run_host.hpp"

namespace rastek::cli {

// Ctrl+C asks the run to cancel, like the status window's Cancel button; a second one ends the
// program at once.
void installInterruptHandler();
bool interruptRequested();

// The engine's host on a terminal: messages on standard error, a progress line redrawn a few
// times a second while standard error is a terminal, new base names read from standard input.
class TerminalHost final : public RunHost {
public:
    TerminalHost(bool quiet, bool ask, std::vector<std::string> skipExtensions);

    void showTotalCount(std::int64_t count) override;
    void showNameCount(std::int64_t) override {}
    void showOutputName(const std::string&) override {}
    void showDirectory(const std::string& directory) override;
    void showSearchFile(const std::string& fileName) override;
    void showProgress(int) override {}
    void showFileProgress(std::uint64_t done, std::uint64_t size) override;

    void processEvents() override {}
    bool cancelRequested() override { return interruptRequested(); }
    bool skipRequested() override { return false; }
    void clearSkipRequest() override {}

    std::optional<std::string> askNewBaseName(const std::string& oldName,
                                              const std::string& reason) override;
    void showMessage(const EngineMessage& message) override;
    void noteDirectoryFailure(const std::string& path, int systemError) override;
    void noteDirectoryVanished(const std::string& path) override;
    void noteDamagedImage(const FoundImage& image) override;
    void noteDamagedContainer(const std::string& path, const SectorDamage& damage) override;
    void noteUnreadable(const std::string& path, const UnreadableStretch& stretch) override;
    void noteUnreadImage(const FoundImage& image, std::uint64_t errorOffset, int systemError) override;
    void noteTimFilePassedOver(const std::string& path, ExtractFlags flags) override;
    void playEngineSignal(ExtractFlags, const std::string&) override {}
    std::vector<std::string> skipExtensions() override { return skipExtensions_; }

    // Put before the paths of images in messages: the INPUT's directory as the user named it.
    void setPathPrefix(std::string prefix) { prefix_ = std::move(prefix); }
    // Removes the progress line, so that what follows starts on a clean line.
    void clearProgress();
    // "rastek: TEXT" on standard error, on a line of its own.
    void warn(const std::string& text) { printError(text); }
    // The TIM files passed over that a line of their own named.
    std::uint64_t timFilesNamed() const { return timFilesNamed_; }

private:
    void redraw(bool force);
    void printError(const std::string& text);
    std::string shownPath(const std::string& path) const;

    bool showProgressLine_;
    bool ask_;
    std::vector<std::string> skipExtensions_;
    std::string prefix_;
    std::string directory_;
    std::string file_;
    std::int64_t images_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t size_ = 0;
    bool lineShown_ = false;
    std::uint64_t timFilesNamed_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
};

} // namespace rastek::cli
