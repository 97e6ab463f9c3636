#include "tform1.hpp"

#include <QApplication>
#include <QCloseEvent>

#include "platform/qt/exception_routing.hpp"
#include "platform/qt/help_viewer.hpp"
#include "platform/qt/ini_file.hpp"
#include "platform/qt/message_box.hpp"
#include "platform/qt/widget_events.hpp"
#include "platform/qt/window_scaling.hpp"
#include "platform/version.hpp"

TForm1* Form1 = nullptr;

namespace {

// A fixed-size dialog frame with a help button; no minimize or maximize button.
constexpr Qt::WindowFlags kFrame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                   Qt::WindowContextHelpButtonHint;
constexpr QSize kDesignClientSize(561, 531);
constexpr QPoint kDesignPosition(245, 119);
constexpr int kContentsTopic = 1;
const QString kCloseWithoutSaving =
    QStringLiteral("\"Always save status\" のチェックを外すと、保存せずに閉じられます");

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent, kFrame)
{
    Form1 = this;
    ui.setupUi(this);
    ui.Label13->setText(QString::fromLatin1(rastek::kVersion));
    ui.OutBN->lineEdit()->setMaxLength(7);
    rastek::scaleToScreen(this, kDesignClientSize);
    rastek::installWhatsThisHelp(this);
    rastek::enterPressesFocusedButtons();
    move(kDesignPosition);
    linkBrowsingControls();
    connectInputSelection();
    connectExtractionJob();
    connectRenaming();
    connectFrame();
    connectHistoryBoxes();
    connectOptionsTab();
    connectHomeDirs();
    connectOutputTab();
    connectFileOperations();
    connectSignalBox();
    connectExternalProgram();
    FormCreate();
}

TForm1::~TForm1()
{
    // The control that has the focus loses it when the window goes; its exit handler runs now,
    // while the window is still whole.
    hide();
    rastek::setApplicationExceptionHandler({});
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate()
{
    rastek::setApplicationExceptionHandler(
        [this](const std::exception& error) { AppExceptionHandler(error); });
    try {
        LoadStatus();
    } catch (const std::exception& error) {
        AppExceptionHandler(error);
    }
    ui.Page1->setCurrentWidget(ui.Main);
}

// Saves when "Always save status" is checked; a failed save keeps the window open and says
// how to close it without saving.
bool TForm1::FormClose()
{
    if (!ui.CheckOPTAS->isChecked()) return true;
    try {
        SaveStatus();
        return true;
    } catch (const std::exception& error) {
        rastek::showMessage(QString::fromUtf8(error.what()) + u'\n' + kCloseWithoutSaving, this);
        return false;
    }
}

void TForm1::BitBtn2Click()
{
    rastek::showHelpWindow(kContentsTopic, this);
}

// Minimizes the whole program: every open window. Restoring the main window brings the others
// back.
void TForm1::BitBtn3Click()
{
    minimizedWithMe_.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->isMinimized()) continue;
        window->showMinimized();
        if (window != this) minimizedWithMe_.append(window);
    }
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || isMinimized()) return;
    for (const QPointer<QWidget>& window : std::exchange(minimizedWithMe_, {}))
        if (window && window->isMinimized()) window->showNormal();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (!FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}

void TForm1::connectFrame()
{
    connect(ui.BitBtn2, &QToolButton::clicked, this, &TForm1::BitBtn2Click);
    connect(ui.BitBtn3, &QToolButton::clicked, this, &TForm1::BitBtn3Click);
}
