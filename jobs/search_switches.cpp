/*
 * Turns the check boxes and the size field into the engine's search settings, and keeps a window
 * disabled while a WindowWaits object lives.
 */
#include "jobs/search_switches.hpp"

#include <QApplication>
#include <utility>

#include "app/skip_size.hpp"
#include "engine/qt/status_window.hpp"

rastek::ExtractFlags extractFlagsOf(const Ui::TForm1& ui)
{
    const std::pair<QCheckBox*, rastek::ExtractFlags> boxes[] = {
        {ui.CheckOPTU, rastek::OPTU},     {ui.CheckOPTS, rastek::OPTS},
        {ui.CheckOPTUCV, rastek::OPTUCV}, {ui.CheckOPTUCI, rastek::OPTUCI},
        {ui.CheckOPTUCF, rastek::OPTUCF}, {ui.CheckOPTN, rastek::OPTN},
        {ui.CheckOPTSS, rastek::OPTSS},   {ui.CheckOPTESS, rastek::OPTESS},
    };
    rastek::ExtractFlags flags = 0;
    for (const auto& [box, bit] : boxes)
        if (box->isChecked()) flags |= bit;
    return flags;
}

std::uint64_t skipBytesOf(const Ui::TForm1& ui)
{
    // Narrowing to 32 bits comes before widening, so -1 gives 4294967295, not a 64-bit ceiling; a
    // text without a value gives 0.
    return std::uint64_t(std::uint32_t(skipSizeInBytes(ui.SkipSize->currentText()).value_or(0)));
}

void applySearchSwitches(const Ui::TForm1& ui, unsigned workThreads, TForm2& status)
{
    status.setSectorReading(ui.CheckOPTSEC->isChecked() ? rastek::SectorReading::Auto : rastek::SectorReading::Off);
    status.setRecognition(ui.CheckOPTLENIENT->isChecked() ? rastek::Recognition::Lenient : rastek::Recognition::Regular);
    status.setClutless(ui.CheckOPTNOCLUT->isChecked());
    status.setContainerOptions({workThreads});
}

WindowWaits::WindowWaits(QWidget& window) : window_(window), focused_(QApplication::focusWidget())
{
    // The initialiser list has already noted the focused control, which disabling would lose.
    window_.setEnabled(false);
}

WindowWaits::~WindowWaits()
{
    // Enabled first, since a disabled widget takes no focus. If the noted control was deleted
    // meanwhile or lies outside this window, the window itself gets the focus.
    window_.setEnabled(true);
    window_.activateWindow();
    (focused_ && window_.isAncestorOf(focused_) ? focused_.data() : &window_)->setFocus();
}
