#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ui_TForm7.h"
#include "vram/colour_tables.hpp"
#include "vram/vram_drawing.hpp"

class TForm5;

// The video-memory view: the images of a directory, or those a search found in one file, drawn
// where they go in the console's 1024 x 512 video memory, each at its own texel resolution (four
// canvas pixels a 16-bit unit), in its first colour table (an image whose table lies apart in
// grey), colour table blocks framed where they lie, the later image on top and a list of what lies
// over what. A click chooses an image and opens its preview; the CLUT box shows it with another
// table (for an image whose table lies apart, any table of the others, those at its expected place
// first); the zoom and the row height; the picture saved as a PNG file.
class TForm7 : public QWidget {
    Q_OBJECT

public:
    // `source`: the directory or searched file, as the title shows it; `searched` when the images
    // lie inside that file rather than in TIM files of their own.
    TForm7(QWidget* owner, const QString& source, rastek::vram::Places places, bool searched);
    ~TForm7() override;

    Ui::TForm7 ui;

    // Draws every image, letting events through now and then; the window is shown first.
    void drawImages();
    const rastek::vram::VramDrawing& drawing() const { return *drawing_; }

    void ZoomBoxChange();
    void RowBoxChange();
    void ClutBoxChange();
    void OverlapListChange();
    // Chooses the image (its place framed, its facts and tables shown) without its preview.
    void ChooseImage(std::uint32_t image);
    // A click on the picture: chooses the image and opens its preview.
    void PictureClick(std::uint32_t image);
    // The previous (-1) or next (+1) image of the list.
    void StepImage(int step);
    void Button1Click();
    void Button3Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyScale();
    void showChosen();
    void showImageFacts();
    void offerTables();
    void fillOverlapList();
    void showSummary();
    void placePreview();
    // Draws the chosen image in the CLUT box's choice; false, with the reason in `error`, when it
    // can't be.
    bool drawChosenTable(std::uint32_t image, rastek::decode::DecodeReason& error);

    std::shared_ptr<const rastek::vram::ImagePlaces> places_;
    std::unique_ptr<rastek::vram::VramDrawing> drawing_;
    std::shared_ptr<const rastek::vram::TableShelf> tables_;
    std::vector<rastek::vram::ColourTable> proposals_;  // for the chosen image whose table lies apart
    std::map<std::uint32_t, int> choices_;  // the CLUT box's choice for each image shown otherwise
    std::uint64_t leftOut_ = 0;
    bool searched_ = false;
    QString source_;
    QPointer<TForm5> preview_;
};

// "Save0002.TIM (CLUT) が Save0001.TIM に重なる"
QString coveringText(const rastek::vram::ImagePlaces& places, const rastek::vram::Covering& covering);
// "4 bit CLUT なし  (640, 0)  64 × 256"
QString placeFacts(const rastek::decode::TimLayout& layout);
