// Loading and saving the settings file "Rastek95.ini" in the start-up directory.
#include <QDir>
#include <algorithm>
#include <QFileInfo>

#include "app/settings_rules.hpp"
#include "app/skip_size.hpp"
#include "app/tform1.hpp"
#include "jobs/history_boxes.hpp"
#include "jobs/main_tab_fields.hpp"
#include "platform/qt/browse_error.hpp"
#include "platform/qt/directory_list_box.hpp"
#include "platform/qt/ini_file.hpp"

namespace {

using BoxMember = QComboBox* Ui::TForm1::*;
using CheckMember = QCheckBox* Ui::TForm1::*;

// Ties a settings section to its combo box through a member pointer, so loading and saving walk
// the same table. `limit` caps reading only: SaveStatus hands over the box's whole history. If
// HomeDir holds 12 non-empty entries, all 12 are written and the next start takes the first 10.
struct ListSection {
    const char* section;
    BoxMember box;
    int limit;
};

// The history boxes in the order of loading and saving. The text defaults and default entries
// are settled in LoadStatus, where some need the start-up directory.
const ListSection kListSections[] = {
    {"HomeDir", &Ui::TForm1::HomeDir, 10},
    {"DefaultOutputDir", &Ui::TForm1::DefOutDir, 8},
    {"OutputDir", &Ui::TForm1::OutDir, 10},
    {"FileMasks", &Ui::TForm1::FMask, 10},
    {"SearchFileNames", &Ui::TForm1::FDecide, 10},
    {"SearchDirectoryNames", &Ui::TForm1::DDecide, 8},
    {"OutFilesNames", &Ui::TForm1::OutBN, 8},
    {"Skip TIM Size", &Ui::TForm1::SkipSize, 8},
    {"Signal Wave Files", &Ui::TForm1::SignalPath, 8},
    {"Execute Program Files", &Ui::TForm1::ExeProgram, 8},
};

// The file holds 1 or 0 for a box, but a non-zero number of another value also reads as checked.
// `checkedByDefault` applies when the key yields no number of its own.
struct OptionKey {
    const char* key;
    CheckMember box;
    int checkedByDefault;
};

// A row here is enough to have a box both loaded and saved. The key strings are the file format:
// renaming one makes existing files fall back to the default.
const OptionKey kOptionKeys[] = {
    {"OPTU", &Ui::TForm1::CheckOPTU, 1},     {"OPTS", &Ui::TForm1::CheckOPTS, 0},
    {"OPTUCV", &Ui::TForm1::CheckOPTUCV, 0}, {"OPTUCI", &Ui::TForm1::CheckOPTUCI, 0},
    {"OPTUCF", &Ui::TForm1::CheckOPTUCF, 0}, {"OPTN", &Ui::TForm1::CheckOPTN, 1},
    {"OPTSS", &Ui::TForm1::CheckOPTSS, 0},   {"OPTESS", &Ui::TForm1::CheckOPTESS, 0},
    {"OPTEBD", &Ui::TForm1::CheckOPTEBD, 0}, {"OPTAS", &Ui::TForm1::CheckOPTAS, 0},
    {"OPTP", &Ui::TForm1::CheckOPTP, 1},
    {"OPTSEC", &Ui::TForm1::CheckOPTSEC, 1}, {"OPTLENIENT", &Ui::TForm1::CheckOPTLENIENT, 0},
    {"OPTPNG", &Ui::TForm1::CheckOPTPNG, 0}, {"OPTUNIQ", &Ui::TForm1::CheckOPTUNIQ, 0},
    {"OPTRECORD", &Ui::TForm1::CheckOPTRECORD, 0}, {"OPTNOCLUT", &Ui::TForm1::CheckOPTNOCLUT, 0},
};

const QString kSettingsFileName = QStringLiteral("Rastek95.ini");
const QString kSkipExtSection = QStringLiteral("SkipExt");
const QString kOptionsSection = QStringLiteral("Options");
const QString kPositionSection = QStringLiteral("Position");
const QString kThumbnailSizeKey = QStringLiteral("THUMBSIZE");
const QString kBlank = QStringLiteral(" ");
// As many as the command line's --threads takes.
constexpr int kMostWorkThreads = 1024;

// The box must have a row in kListSections, because the search result is dereferenced without a
// comparison with the end.
const ListSection& listSection(BoxMember box)
{
    return *std::find_if(std::begin(kListSections), std::end(kListSections),
                         [box](const ListSection& entry) { return entry.box == box; });
}

// The home directory's first-start text: the user's home, else the file system root.
QString defaultHomeDirectory()
{
    // An unset variable and one set to nothing both read as empty, so both lead to the root.
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QStringLiteral("/") : home;
}

// The default output directory's first-start text: TMP, else TMPDIR, else /tmp.
QString temporaryDirectory()
{
    for (const char* variable : {"TMP", "TMPDIR"}) {
        const QString directory = qEnvironmentVariable(variable);
        if (!directory.isEmpty()) return directory;
    }
    return QStringLiteral("/tmp");
}

// Enters `directory`; a directory that cannot be entered gives `fallback`, which is entered.
QString enterOrFallBack(const QString& directory, const QString& fallback)
{
    // Only the first attempt is guarded. If the fallback cannot be entered either, the exception
    // leaves this function and ends LoadStatus early; FormCreate catches and reports it.
    try {
        rastek::enterDirectory(directory);
        return directory;
    } catch (const rastek::BrowseError&) {
        rastek::enterDirectory(fallback);
        return fallback;
    }
}

void setHistoryList(QComboBox* box, const HistoryList& list)
{
    // Filling an editable combo box can change its edit text, so the text goes in last.
    setHistory(box, list.entries);
    box->setEditText(list.text);
}

} // namespace

// Usable once LoadStatus has set the start-up directory. That path is absolute, so the result does
// not shift when the current directory changes later.
QString TForm1::settingsFilePath() const
{
    return QDir(startupDirectory_).filePath(kSettingsFileName);
}

// Gives 0 when the settings are not loaded, the key is absent or the number is out of range: 1 and
// 1024 pass, while -3 and 1025 give 0.
unsigned TForm1::WorkThreads() const
{
    if (!settings_) return 0;
    const int threads = settings_->readInteger(kOptionsSection, QStringLiteral("THREADS"), 0);
    return threads >= 1 && threads <= kMostWorkThreads ? unsigned(threads) : 0;
}

void TForm1::LoadStatus()
{
    // Taken before any directory is entered, since the settings path and the fallbacks below
    // depend on it.
    startupDirectory_ = QDir::currentPath();
    settings_ = std::make_unique<rastek::IniFile>(settingsFilePath());
    settings_->load();

    // Fills one box from its section and also returns the list, so that the caller can correct the
    // text or entries and set the box again.
    auto load = [this](BoxMember member, const QString& textDefault, const QStringList& entries) {
        const ListSection& table = listSection(member);
        const HistoryList list =
            readHistoryList(*settings_, table.section, textDefault, table.limit, entries);
        setHistoryList(ui.*member, list);
        return list;
    };

    HistoryList home = load(&Ui::TForm1::HomeDir, defaultHomeDirectory(), {startupDirectory_});
    ui.HomeDir->setEditText(enterOrFallBack(home.text, startupDirectory_));

    HistoryList defaultOut = load(&Ui::TForm1::DefOutDir, kNothingStored, {});
    // The marker was passed as the text default, so finding it here means no text was stored. The
    // temporary directory then becomes both the text and an entry.
    if (defaultOut.text == kNothingStored) {
        defaultOut.text = temporaryDirectory();
        defaultOut.entries.append(defaultOut.text);
    }
    // Only the text gives way; a directory that cannot be entered keeps its place among the
    // entries.
    defaultOut.text = enterOrFallBack(defaultOut.text, startupDirectory_);
    setHistoryList(ui.DefOutDir, defaultOut);
    ui.DirectoryListBox2->setDirectory(defaultOut.text);

    HistoryList out = load(&Ui::TForm1::OutDir, kNothingStored, {});
    if (out.text == kNothingStored) {
        // Uses the default output directory after its own fallback, which is why that box is
        // settled first.
        out.text = defaultOut.text;
        out.entries.append(out.text);
    }
    out.text = enterOrFallBack(out.text, startupDirectory_);
    setHistoryList(ui.OutDir, out);

    load(&Ui::TForm1::FMask, QStringLiteral("*.*"),
         {QStringLiteral("*.*"), QStringLiteral("*.BIN"), QStringLiteral("*.TIM")});
    for (BoxMember member : {&Ui::TForm1::FDecide, &Ui::TForm1::DDecide}) {
        load(member, QStringLiteral("*.*"), {});
        // SaveStatus stores just the text and entries of these boxes, so the marker would come
        // back with no selection behind it; a single space replaces it.
        if ((ui.*member)->currentText() == kSeveralChosen) (ui.*member)->setEditText(kBlank);
    }
    load(&Ui::TForm1::OutBN, QStringLiteral("Save"), {QStringLiteral("Save")});
    load(&Ui::TForm1::SkipSize, kDefaultSkipSize, {kDefaultSkipSize});
    // A size that is no usable number (a hand-edited file) would make the ceiling 0 and
    // reject every image without a word.
    if (!skipSizeInBytes(ui.SkipSize->currentText()))
        ui.SkipSize->setEditText(replacementSkipSize(ui.SkipSize->itemText(0)));
    load(&Ui::TForm1::SignalPath, kBlank, {});
    load(&Ui::TForm1::ExeProgram, kBlank, {});

    ui.Memo1->setPlainText(
        readLines(*settings_, kSkipExtSection, {QStringLiteral("STR"), QStringLiteral("XA")})
            .join(u'\n'));

    for (const OptionKey& option : kOptionKeys)
        (ui.*option.box)->setChecked(
            settings_->readInteger(kOptionsSection, option.key, option.checkedByDefault) != 0);

    // A size edited by hand beyond the sheet's sizes takes the nearest.
    ThumbnailSize = std::clamp(settings_->readInteger(kOptionsSection, kThumbnailSizeKey, kDefaultThumbnailSize),
                               kSmallestThumbnailSize, kLargestThumbnailSize);

    // Must follow the option loop, which sets this check box. Each move changes one coordinate and
    // keeps the other. With neither key stored, the window goes from (245, 119) to (245, 0) and
    // then to (0, 0); unchecked, it stays at its design position.
    if (ui.CheckOPTP->isChecked()) {
        move(x(), settings_->readInteger(kPositionSection, QStringLiteral("Top"), 0));
        move(settings_->readInteger(kPositionSection, QStringLiteral("Left"), 0), y());
    }

    ui.DirectoryListBox1->setDirectory(ui.HomeDir->currentText());
    // Read back from the list box instead of the typed text, so it matches the directory the box
    // really shows.
    BrowseDir = ui.DirectoryListBox1->directory();
    ui.DriveComboBox1->setDrive(ui.HomeDir->currentText());
}

void TForm1::SaveStatus()
{
    // Reads the file again first, so that keys not written below, such as THREADS, come from its
    // present contents and not from those at start-up.
    settings_->load();
    for (const ListSection& table : kListSections)
        writeHistoryList(*settings_, table.section,
                         {(ui.*table.box)->currentText(), historyOf(ui.*table.box)});
    writeLines(*settings_, kSkipExtSection, textLines(ui.Memo1->toPlainText()));
    for (const OptionKey& option : kOptionKeys)
        settings_->writeInteger(kOptionsSection, option.key, (ui.*option.box)->isChecked() ? 1 : 0);
    settings_->writeInteger(kOptionsSection, kThumbnailSizeKey, ThumbnailSize);
    // Unchecked, the stored position is left alone. x() and y() include the window frame, as
    // move() expects, so repeated saving and loading does not make the window drift.
    if (ui.CheckOPTP->isChecked()) {
        settings_->writeInteger(kPositionSection, QStringLiteral("Top"), y());
        settings_->writeInteger(kPositionSection, QStringLiteral("Left"), x());
    }
    // An exception from here reaches FormClose, which then keeps the window open.
    settings_->save();
}
