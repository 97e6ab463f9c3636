#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "decode/bytes_file.hpp"
#include "decode/tim_decoder.hpp"
#include "decode/tim_file.hpp"
#include "output/source_state.hpp"
#include "ui_TForm5.h"
#include "vram/colour_tables.hpp"

class QComboBox;

// The preview window: one TIM image over a checkerboard, its size, mode, colour tables and
// whether its header is irregular, a colour table to show it with (for an image whose table lies
// apart, any table of the other images of its directory or searched file, those at its expected
// place first), the zoom, the arrow keys to the previous and next image of the list, "PNG で保存",
// and whether the image differs from what its source holds.
class TForm5 : public QWidget {
    Q_OBJECT

public:
    explicit TForm5(QWidget* owner = nullptr);

    Ui::TForm5 ui;

    // Shows `files[index]`; the arrow keys step through `files`.
    void showFiles(const QStringList& files, int index);
    // Shows one image found inside a file, whose tables and those of its neighbours `tables` holds.
    void showFoundImage(const rastek::vram::ImagePlace& place,
                        std::shared_ptr<const rastek::vram::TableShelf> tables);
    QString currentFile() const { return files_.value(index_); }
    // The list was read again.
    void replaceFiles(const QStringList& files);
    // Whether the shown image differs from what its source holds now, when the output directory
    // keeps a record of where its images came from.
    void showSourceState();

    void ClutBoxChange();
    void ZoomBoxChange();
    void Button1Click();
    // The previous (-1) or next (+1) image of the list, when there is one.
    void StepImage(int step);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadCurrent();
    void showPosition();
    void showInformation();
    void showPicture();
    void showTimPicture();
    void showPngPicture();
    void showHeldPicture(std::uint32_t table);
    void setPicture(const QImage& image);
    void applyZoom();
    void showError(const QString& reason);
    // For an image whose table lies apart: grey, then the tables proposed for it.
    void offerTablesApart(const rastek::decode::TimLayout& layout);
    // Whether the image, whose table lies apart, is shown in a table of another image.
    bool showsTableOfAnother() const;
    // The colours of the table chosen in ClutBox; nothing (the reason shown) when they can't be read.
    std::optional<std::vector<rastek::decode::Rgba>> chosenColours();
    // "PNG で保存": the image's bytes shown (the TIM file's, or what its source holds) as
    // `--png` writes them, at `path`; false with errno.
    bool savePng(const QString& path, std::uint32_t table);
    // Makes the PNG saved at `path` the image's PNG in the record beside it, or says why not.
    void recordSavedPng(const QString& path, std::uint32_t table);

    QStringList files_;
    // The image found inside a file that is shown instead of files_, read into memory.
    std::unique_ptr<rastek::decode::BytesFile> foundImage_;
    // The tables of the directory's images (made when an image whose table lies apart is first
    // shown, made anew when the list changes) or of the searched file's; those proposed now.
    std::shared_ptr<const rastek::vram::TableShelf> tables_;
    bool ownTables_ = false;
    std::vector<rastek::vram::ColourTable> proposals_;
    int index_ = 0;
    std::unique_ptr<rastek::decode::TimFile> file_;  // the image shown, open
    std::optional<rastek::decode::TimLayout> layout_;
    SourceStates sourceStates_;
    SourceState state_;                // of the image shown
    SourceState::Picture shows_ = SourceState::Picture::Tim;
    std::vector<std::uint8_t> held_;   // what the source holds, for Picture::Source
};

// "元のファイルと同じ", "元のファイルと違う (12 バイト)", "PNG が元のファイルと違う (12 バイト)",
// ...; nothing without a record.
QString sourceStateText(const SourceState& state);

// "4 bit", "8 bit", "15 bit", "24 bit"
QString depthText(const rastek::decode::TimLayout& layout);
// "4 bit CLUT (mode 8)", "15 bit Direct (mode 2)", "4 bit CLUT なし (mode 0)", ...
QString modeText(const rastek::decode::TimLayout& layout);
// Lists in `box` "グレー", then the tables of `tables` proposed for `layout`, an image whose table
// lies apart, those at its expected place marked "☆ "; returns the tables in the box's order.
std::vector<rastek::vram::ColourTable> listTablesApart(QComboBox& box, const rastek::vram::TableShelf& tables,
                                                       const rastek::decode::TimLayout& layout);
// What the header row says: "正常", or "乱れ : " and the fields that disagree with the image
// ("乱れ : flag, pixel length"); nothing where no header could be read.
QString headerText(const rastek::decode::LayoutResult& described);
