// Takes a picture of each tab of the main window and of the help window for the documentation:
//   QT_QPA_PLATFORM=offscreen rastek95-screenshots DIRECTORY
// The window starts in a temporary directory holding a few example files, so that nothing of
// the user's settings or files shows.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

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
    form.BitBtn2Click();
    return save(*form.findChild<QWidget*>(QStringLiteral("HelpWindow")), outputDirectory,
                "help-window.png")
               ? 0
               : 1;
}
