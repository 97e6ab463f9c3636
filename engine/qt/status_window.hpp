#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "engine/cue_search.hpp"
#include "engine/input_scanner.hpp"
#include "engine/lenient_header.hpp"
#include "engine/run_host.hpp"
#include "sources/sector_layout.hpp"
#include "engine/written_images.hpp"
#include "ui_TForm2.h"

// Set by the status window's Skip button, cleared when a file is abandoned for it. It outlives
// engine calls: a Skip that no file has answered yet stays pending for the job's next file. A
// job clears it when it starts.
extern bool skipRequest;

// The status window: counts, output name, the file being searched and its progress, with
// Cancel and Skip. It hosts the engine: the run goes on the user-interface thread and lets
// events through at its check points, so the buttons work while a file is searched. Cancel,
// Esc and the close box hide the window, which the engine reads as the cancel request.
class TForm2 : public QDialog, public rastek::RunHost {
    Q_OBJECT

public:
    // Read anew for every file: the extensions to pass over.
    using SkipExtensionSource = std::function<QStringList()>;

    // The signal's end-of-play notice goes to `signalWindow`.
    explicit TForm2(QWidget* parent = nullptr, QObject* signalWindow = nullptr,
                    SkipExtensionSource skipExtensions = {});

    Ui::TForm2 ui;

    // One engine call with this window as its host; returns the engine's result code.
    int rastekpr(const QString& inputPattern, const QString& outputBase,
                 const QString& dirPattern, std::int32_t& totalCount, rastek::ExtractFlags flags,
                 std::uint64_t skipBytes, std::int32_t startLevel, const QString& signalFile);

    // How the following engine calls read disc images of raw sectors.
    void setSectorReading(rastek::SectorReading reading) { sectorReading_ = reading; }
    // How many threads decode compressed disc images for the following engine calls.
    void setContainerOptions(rastek::sources::ContainerOptions options) { containerOptions_ = options; }
    // Whether the following engine calls also take images with irregular headers.
    void setRecognition(rastek::Recognition recognition) { recognition_ = recognition; }
    // Whether the following engine calls also take images without a colour table.
    void setClutless(bool clutless) { clutless_ = clutless; }
    // Sends the images of the following engine calls to `sink` instead of writing files (a
    // listing); null writes files again.
    void useImageSink(rastek::ImageSink* sink) { sink_ = sink; }
    // How the engine calls of this window write their output files. With copies left out,
    // Fdcount shows the images found on a line of its own below Abcount's images written.
    void setOutputOptions(const rastek::OutputOptions& options);

    // The images of this window's engine calls read through damaged sectors: how many, and
    // the notices of the first few.
    std::int64_t damagedImageCount() const { return damagedImages_; }
    const QStringList& damageNotices() const { return damageNotices_; }
    static constexpr int kNamedDamagedImages = 5;
    // What this window's engine calls could not read or search: how many such notices, the
    // first few of them, and the counts of the calls together.
    std::int64_t inputNoticeCount() const { return inputNoticeCount_; }
    const QStringList& inputNotices() const { return inputNotices_; }
    static constexpr int kNamedInputNotices = 5;
    const rastek::SearchTally& searchTally() const { return searchTally_; }

    void Button1Click();
    void Button2Click();
    // Plays `signalFile` under the alias "pf" when "Use Signal" is set in `flags` and the
    // file exists.
    void PlayEngineSignal(rastek::ExtractFlags flags, const QString& signalFile);

    // rastek::RunHost
    void showTotalCount(std::int64_t count) override;
    void showNameCount(std::int64_t count) override;
    void showOutputName(const std::string& name) override;
    void showCopyCount(std::int64_t count) override;
    void showDirectory(const std::string& directory) override;
    void showSearchFile(const std::string& fileName) override;
    void showProgress(int step) override;
    void processEvents() override;
    bool cancelRequested() override;
    bool skipRequested() override;
    void clearSkipRequest() override;
    std::optional<std::string> askNewBaseName(const std::string& oldName,
                                              const std::string& reason) override;
    void showMessage(const rastek::EngineMessage& message) override;
    void noteDamagedImage(const rastek::FoundImage& image) override;
    void noteUnreadable(const std::string& path, const rastek::UnreadableStretch& stretch) override;
    void noteDamagedContainer(const std::string& path, const rastek::SectorDamage& damage) override;
    void noteUnreadImage(const rastek::FoundImage& image, std::uint64_t errorOffset, int systemError) override;
    void noteDirectoryVanished(const std::string& path) override;
    void playEngineSignal(rastek::ExtractFlags flags, const std::string& signalFile) override;
    std::vector<std::string> skipExtensions() override;

private:
    void showFoundCount();
    void addInputNotice(const std::string& notice);
    std::string pathFromStart(const std::string& path) const;
    void makeRoomForFoundCount();

    QObject* signalWindow_;
    rastek::SectorReading sectorReading_ = rastek::SectorReading::Auto;
    rastek::sources::ContainerOptions containerOptions_;
    rastek::Recognition recognition_ = rastek::Recognition::Regular;
    bool clutless_ = false;
    rastek::ImageSink* sink_ = nullptr;
    rastek::OutputOptions outputOptions_;
    std::int64_t written_ = 0;
    std::int64_t copies_ = 0;
    bool foundCountLine_ = false;
    QString startDirectory_;  // of the engine call under way: image paths start there
    std::int64_t damagedImages_ = 0;
    QStringList damageNotices_;
    std::int64_t inputNoticeCount_ = 0;
    QStringList inputNotices_;
    rastek::SearchTally searchTally_;
    SkipExtensionSource skipExtensions_;
    rastek::SearchedFiles searchedFiles_;  // by every engine call of the job
};
