// Takes a picture of each tab of the main window, of the windows of a search (status window,
// File Name Error dialog, end window) and of the help window for the documentation:
//   QT_QPA_PLATFORM=offscreen rastek95-screenshots DIRECTORY
// The window starts in a temporary directory holding a few example files, so that nothing of
// the user's settings or files shows.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "engine/qt/file_name_error_dialog.hpp"
#include "engine/qt/status_window.hpp"
#include "jobs/end_window.hpp"
#include "rastek_application.hpp"
#include "tform1.hpp"

namespace {

void makeExampleFiles(const QString& root)
{
    const QDir dir(root);
    for (const char* name : {"Images", "Sounds"}) dir.mkpath(QString::fromLatin1(name));
    for (const char* name : {"GAME.BIN", "MOVIE.STR", "TITLE.TIM", "Images/OLD00001.TIM"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(64, '\0'));
    }
}

bool save(QWidget& window, const QString& directory, const char* file)
{
    QApplication::processEvents();
    const QString path = QDir(directory).filePath(QString::fromLatin1(file));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "rastek95-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The windows of a search as they look in the middle of one.
bool saveSearchWindows(const QString& directory, const QString& sandbox)
{
    TForm2 status;
    status.showTotalCount(12);
    status.showNameCount(3);
    status.showOutputName("GAME0003.TIM");
    status.showDirectory(QDir(sandbox).filePath(QStringLiteral("Images/")).toStdString());
    status.showSearchFile("GAME.BIN");
    status.showProgress(6);
    status.show();
    TForm3 fileNameError;
    fileNameError.ui.OldFileName->setText(QStringLiteral("GAME0001.TIM"));
    fileNameError.ui.Label1->setText(QStringLiteral("There is a same filename"));
    fileNameError.ui.Edit1->setText(QStringLiteral("TITLE"));
    fileNameError.show();
    TForm4 endWindow;
    endWindow.ui.Label1->setText(QStringLiteral("Search was completed"));
    endWindow.show();
    return save(status, directory, "status-window.png") &&
           save(fileNameError, directory, "file-name-error.png") &&
           save(endWindow, directory, "end-window.png");
}

} // namespace

int main(int argc, char** argv)
{
    RastekApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: rastek95-screenshots DIRECTORY\n");
        return 2;
    }
    const QString outputDirectory = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QTemporaryDir sandbox;
    makeExampleFiles(sandbox.path());
    qputenv("HOME", QFile::encodeName(sandbox.path()));
    qputenv("TMP", QFile::encodeName(QDir(sandbox.path()).filePath(QStringLiteral("Images"))));
    QDir::setCurrent(sandbox.path());

    TForm1 form;
    form.show();
    const struct {
        QWidget* page;
        const char* file;
    } tabs[] = {{form.ui.Main, "tab-main.png"},
                {form.ui.OutPutDirectory, "tab-outputdirectory.png"},
                {form.ui.Options, "tab-options.png"},
                {form.ui.TabSheet3, "tab-about.png"}};
    for (const auto& tab : tabs) {
        form.ui.Page1->setCurrentWidget(tab.page);
        if (!save(form, outputDirectory, tab.file)) return 1;
    }
    if (!saveSearchWindows(outputDirectory, sandbox.path())) return 1;
    form.BitBtn2Click();
    return save(*form.findChild<QWidget*>(QStringLiteral("HelpWindow")), outputDirectory,
                "help-window.png")
               ? 0
               : 1;
}
