#pragma once

#include <QPointer>
#include <cstdint>

#include "engine/extract_flags.hpp"
#include "ui_TForm1.h"

class TForm2;

// The switches of the Main and Options tabs that decide what a search finds and how: the option
// mask, the size ceiling, how disc images are read and which images are recognised. An extraction
// job and the video-memory view's search of a file read them alike.
rastek::ExtractFlags extractFlagsOf(const Ui::TForm1& ui);
// The size ceiling in bytes; the Options tab keeps the text a number, and a negative one wraps
// as an unsigned ceiling.
std::uint64_t skipBytesOf(const Ui::TForm1& ui);
// How the status window's following engine calls read disc images and recognise images, and
// on how many threads (`workThreads`, 0 for one a core) they decode compressed disc images.
void applySearchSwitches(const Ui::TForm1& ui, unsigned workThreads, TForm2& status);

// The main window waits while such a search runs: disabled, which takes the focus from its
// control; when this goes, enabled and active again, the control that had the focus given it back.
class WindowWaits {
public:
    explicit WindowWaits(QWidget& window);
    ~WindowWaits();
    WindowWaits(const WindowWaits&) = delete;
    WindowWaits& operator=(const WindowWaits&) = delete;

private:
    QWidget& window_;
    const QPointer<QWidget> focused_;
};
