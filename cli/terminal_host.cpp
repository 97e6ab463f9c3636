/*
 * Shows a run's progress and messages on standard error, asks for new base names, and turns Ctrl+C
 * into a flag that the run polls. The progress calls store what they are told, and most of them
 * redraw a single status line, which is limited in rate unless a new file starts. Messages and
 * notes are built as text and go through printError, which erases the status line first so that
 * the text starts on a clean line. The status line is drawn only when standard error is a
 * terminal, which keeps its control codes out of redirected output.
 */
#include "terminal_host.hpp"

#include <csignal>
#include <cstring>
#include <iostream>
#include <unistd.h>

#include "engine/damage_notice.hpp"
#include "engine/output_naming.hpp"
#include "engine/input_notices.hpp"

namespace rastek::cli {
namespace {

// The type that the language lets a signal handler write while other code reads it. Nothing here
// sets it back to 0, so once Ctrl+C was pressed, each later query says so.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
    // With the default action back, the next Ctrl+C ends the process even if the run is stuck and
    // doesn't poll the flag. POSIX allows signal() inside a handler.
    std::signal(SIGINT, SIG_DFL);
}

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

} // namespace

void installInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a pending read of a base name ends at once
    sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested()
{
    return interrupted != 0;
}

TerminalHost::TerminalHost(bool quiet, bool ask, std::vector<std::string> skipExtensions)
    : showProgressLine_(!quiet && ::isatty(STDERR_FILENO)), ask_(ask),
      skipExtensions_(std::move(skipExtensions))
{
}

void TerminalHost::showTotalCount(std::int64_t count)
{
    images_ = count;
    redraw(false);
}

// Stored without a redraw; the next one shows it. The file name is joined on with nothing between,
// so a separator has to be part of the directory.
void TerminalHost::showDirectory(const std::string& directory)
{
    directory_ = directory;
}

void TerminalHost::showSearchFile(const std::string& fileName)
{
    file_ = fileName;
    // Both are reset so that the new file starts at 0% instead of showing the last file's
    // progress.
    done_ = size_ = 0;
    redraw(true);
}

void TerminalHost::showFileProgress(std::uint64_t done, std::uint64_t size)
{
    done_ = done;
    size_ = size;
    redraw(false);
}

// Drops calls that come less than 200 ms after the last drawing, unless force is set; the stored
// values then appear with a later call.
void TerminalHost::redraw(bool force)
{
    if (!showProgressLine_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    // A size of 0 means no progress is known yet and would divide by zero; otherwise 150 of 600
    // gives 25.
    const int percent = size_ == 0 ? 0 : int(done_ * 100 / size_);
    std::string line = std::to_string(images_) + " images  " + std::to_string(percent) + "%  " +
                       directory_ + file_;
    constexpr std::size_t kWidth = 78;
    // Cut from the left, so that the end of the path stays visible: 100 bytes become "..." and the
    // last 75, which makes 78. A line that wrapped could not be erased whole, since the erase code
    // clears one row.
    if (line.size() > kWidth) line = "..." + line.substr(line.size() - (kWidth - 3));
    std::cerr << "\r\033[K" << line << std::flush;
    lineShown_ = true;
}

void TerminalHost::clearProgress()
{
    // Without this check, messages would write control codes even where no progress line was ever
    // drawn, such as into a log file.
    if (!lineShown_) return;
    std::cerr << "\r\033[K" << std::flush;
    lineShown_ = false;
}

// The engine names input files from the directory the INPUT named; output files by absolute paths.
std::string TerminalHost::shownPath(const std::string& path) const
{
    // With the prefix "disc/", "A/B.TIM" is shown as "disc/A/B.TIM"; an absolute path stays as it
    // is.
    return path.starts_with('/') ? path : prefix_ + path;
}

void TerminalHost::printError(const std::string& text)
{
    clearProgress();
    std::cerr << "rastek: " + text + '\n';  // one write, whole
}

std::optional<std::string> TerminalHost::askNewBaseName(const std::string& oldName,
                                                        const std::string& reason)
{
    if (!ask_) {
        printError(oldName + ": " + reason +
                   " (give a shorter base name with -b, or use --ask)");
        return std::nullopt;
    }
    clearProgress();
    std::cerr << "File Name Error: " << oldName << "\n" << reason << '\n';
    for (;;) {
        std::cerr << "Please input new file name: " << std::flush;
        std::string line;
        // End of input and Ctrl+C both give up without a name. The flag is tested too, for a
        // Ctrl+C that came although a line was read.
        if (!std::getline(std::cin, line) || interruptRequested()) {
            std::cerr << '\n';
            return std::nullopt;
        }
        if (line.empty()) continue;
        // A slash would make the base name point into another directory, so it is turned down like
        // a name that is too long, and the question is put again.
        if (countCharacters(line) > kNameLength - 1 || line.find('/') != std::string::npos) {
            std::cerr << "At most 7 characters, no '/'.\n";
            continue;
        }
        return line;
    }
}

// A message that names a file names it by its path here.
void TerminalHost::showMessage(const EngineMessage& message)
{
    std::string text = message.text;
    const std::string path = shownPath(message.path);
    bool named = false;
    for (const char* namesItsFile : {kMessageCannotOpen, kMessageNotCueSheet}) {
        if (message.path.empty() || !text.starts_with(namesItsFile)) continue;
        // The rest of the engine's text is replaced by the path as shown here, and the path is
        // then not appended a second time below.
        text = namesItsFile + path;
        named = true;
    }
    if (!named && !message.path.empty()) text += ": " + path;
    // A reason in words takes precedence; the system error is spelled out only when there is none,
    // and 0 stands for no error.
    if (!message.reason.empty()) text += ": " + message.reason;
    else if (message.systemError != 0) text += std::string(": ") + std::strerror(message.systemError);
    printError(text);
}

void TerminalHost::noteTimFilePassedOver(const std::string& path, ExtractFlags flags)
{
    ++timFilesNamed_;
    printError(shownPath(path) + ": not searched: " +
               ((flags & OPTS) ? "--skip-first searches a TIM file only when every directory of "
                                 "the walk so far held a file of that name"
                               : "TIM files are searched only with --skip-first (from offset 3, "
                                 "past the file's own image)"));
}

void TerminalHost::noteDirectoryFailure(const std::string& path, int systemError)
{
    printError(path + ": can't enter the directory: " + std::strerror(systemError));
}

void TerminalHost::noteDirectoryVanished(const std::string& path)
{
    printError(vanishedDirectoryNotice(path));
}

void TerminalHost::noteDamagedImage(const FoundImage& image)
{
    printError(damageNotice(prefix_ + image.path, image));
}

void TerminalHost::noteDamagedContainer(const std::string& path, const SectorDamage& damage)
{
    printError(containerDamageNotice(shownPath(path), damage));
}

void TerminalHost::noteUnreadable(const std::string& path, const UnreadableStretch& stretch)
{
    printError(unreadableNotice(shownPath(path), stretch));
}

void TerminalHost::noteUnreadImage(const FoundImage& image, std::uint64_t errorOffset, int systemError)
{
    printError(unreadImageNotice(shownPath(image.path), image.offset, image.length, errorOffset, systemError));
}

} // namespace rastek::cli
