#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <memory>

#include "platform/qt/exception_routing.hpp"
#include "ui_TForm1.h"

class QComboBox;

namespace rastek {
class IniFile;
}

// The main window. Its member functions live in the folder of the subsystem they belong to:
// app/ the frame, help, settings file, Options tab and home directories; jobs/ the history
// boxes and the Main tab's browsing.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1 ui;

    // The Main tab's browse directory, where a search of the first start button looks.
    QString BrowseDir;

    // Frame and help (app/tform1.cpp)
    void FormCreate();
    bool FormClose();
    void BitBtn2Click();
    void BitBtn3Click();

    // Settings file (app/settings_file.cpp)
    void LoadStatus();
    void SaveStatus();
    const QString& startupDirectory() const { return startupDirectory_; }
    QString settingsFilePath() const;

    // Options tab (app/options_tab.cpp)
    int CheckSkipSize(QChar key);
    void SkipSizeKeyPress(QChar key);
    void SkipSizeExit();
    void Button5Click();

    // Home and default directories (app/home_dirs.cpp)
    void Button4Click();
    void Button3Click();

    // History boxes (jobs/history_boxes.cpp)
    void AddToHistory(QComboBox* box, const QString& text);
    void AddItems(QWidget* sender, QChar key);
    void DirKeyPress(QComboBox* box, QChar key);
    void FileKeyPress(QComboBox* box, QChar key);

    // Browsing on the Main and output tabs (jobs/input_selection.cpp, jobs/browse_recovery.cpp)
    void DirectoryListBox1Change();
    void AppExceptionHandler(const std::exception& error);
    void RecoverFileLists();

signals:
    // The window was closed and the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void connectFrame();
    void connectHistoryBoxes();
    void connectOptionsTab();
    void connectHomeDirs();
    void linkBrowsingControls();

    // A handler for connect(): runs `handler`, and what it throws goes to AppExceptionHandler.
    template <typename... Args>
    auto guarded(void (TForm1::*handler)(Args...))
    {
        return [this, handler](Args... args) {
            rastek::runGuarded([&] { (this->*handler)(args...); });
        };
    }

    QString startupDirectory_;
    // The other windows that BitBtn3 minimized; they come back with the main window.
    QList<QPointer<QWidget>> minimizedWithMe_;
    std::unique_ptr<rastek::IniFile> settings_;
};

// The one main window, set before its creation handler runs.
extern TForm1* Form1;
