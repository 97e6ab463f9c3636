// The Options tab: the size ceiling's entry box, the extensions to pass over and "Save status".
#include "app/settings_rules.hpp"
#include "app/skip_size.hpp"
#include "app/tform1.hpp"
#include "platform/qt/widget_events.hpp"

namespace {

constexpr int kSizeRefused = 255;

} // namespace

int TForm1::CheckSkipSize(QChar key)
{
    if (key != rastek::kEnterKey) return 0;
    const QString text = ui.SkipSize->currentText();
    if (!skipSizeInBytes(text)) return kSizeRefused;
    AddToHistory(ui.SkipSize, text);
    return 0;
}

void TForm1::SkipSizeKeyPress(QChar key)
{
    CheckSkipSize(key);
}

// Leaving the box with a size that is not acceptable puts back the oldest history entry.
void TForm1::SkipSizeExit()
{
    if (CheckSkipSize(rastek::kEnterKey) == kSizeRefused)
        ui.SkipSize->setEditText(replacementSkipSize(ui.SkipSize->itemText(0)));
}

void TForm1::Button5Click()
{
    SaveStatus();
}

QStringList TForm1::SkipExtensions() const
{
    QStringList extensions = textLines(ui.Memo1->toPlainText());
    for (QString& extension : extensions) extension = extension.trimmed();
    return extensions;
}

void TForm1::connectOptionsTab()
{
    rastek::onKeyPress(ui.SkipSize, [this](QChar key) { SkipSizeKeyPress(key); });
    rastek::onExit(ui.SkipSize, [this] { SkipSizeExit(); });
    connect(ui.Button5, &QPushButton::clicked, this, guarded(&TForm1::Button5Click));
}
