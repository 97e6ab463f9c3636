/*
 * Keeps the drop-down lists of editable boxes as histories of confirmed texts. Key presses reach
 * AddItems, for two groups of boxes only after the typed path is found on disk. From there
 * AddToHistory copies the list out of the box, applies the rule to the copy and refills the box.
 */
#include "history_boxes.hpp"

#include <QComboBox>
#include <QFileInfo>

#include "app/tform1.hpp"
#include "platform/qt/widget_events.hpp"

void applyHistoryRule(QStringList& history, const QString& text, int limit)
{
    const qsizetype found = history.indexOf(text);
    // With a limit of 3, C in [A, B, C] is found at 2 and nothing moves, while A is removed and
    // appended, giving [B, C, A].
    if (found == limit - 1) return;
    if (found >= 0) history.removeAt(found);
    history.append(text);
    if (history.size() > limit) history.removeFirst();
}

QStringList historyOf(const QComboBox* box)
{
    QStringList entries;
    for (int index = 0; index < box->count(); ++index) entries.append(box->itemText(index));
    return entries;
}

void setHistory(QComboBox* box, const QStringList& entries)
{
    const QString text = box->currentText();
    box->clear();
    box->addItems(entries);
    // Filling an empty box selects its first entry, so the selection is dropped before the saved
    // text is put back.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void TForm1::AddToHistory(QComboBox* box, const QString& text)
{
    QStringList history = historyOf(box);
    applyHistoryRule(history, text, box->maxVisibleItems());
    setHistory(box, history);
}

void TForm1::AddItems(QWidget* sender, QChar key)
{
    auto* box = qobject_cast<QComboBox*>(sender);
    // FileListBox1 is no combo box: the cast gives null and Enter there adds nothing.
    if (key == rastek::kEnterKey && box && !box->currentText().isEmpty())
        AddToHistory(box, box->currentText());
}

void TForm1::DirKeyPress(QComboBox* box, QChar key)
{
    // QFileInfo takes a relative path from the process's current directory.
    if (key == rastek::kEnterKey && QFileInfo(box->currentText()).isDir()) AddItems(box, key);
}

void TForm1::FileKeyPress(QComboBox* box, QChar key)
{
    if (key == rastek::kEnterKey && QFileInfo(box->currentText()).isFile()) AddItems(box, key);
}

void TForm1::connectHistoryBoxes()
{
    // Qt's inline completion would turn a typed text into an older entry (ABC into abc, *.B
    // into *.BIN) when Enter is pressed; a history box keeps the text as typed.
    for (QComboBox* box : findChildren<QComboBox*>())
        if (box->isEditable()) box->setCompleter(nullptr);
    for (QWidget* sender : {static_cast<QWidget*>(ui.FDecide), static_cast<QWidget*>(ui.DDecide),
                            static_cast<QWidget*>(ui.OutBN), static_cast<QWidget*>(ui.FileListBox1)})
        rastek::onKeyPress(sender, [this, sender](QChar key) { AddItems(sender, key); });
    for (QComboBox* box : {ui.HomeDir, ui.OutDir, ui.DefOutDir})
        rastek::onKeyPress(box, [this, box](QChar key) { DirKeyPress(box, key); });
    for (QComboBox* box : {ui.ExeProgram, ui.SignalPath})
        rastek::onKeyPress(box, [this, box](QChar key) { FileKeyPress(box, key); });
}
