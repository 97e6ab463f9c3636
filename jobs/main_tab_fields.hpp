#pragma once

#include <QString>

// The Main tab's file field FDecide and directory field DDecide: " " is written when nothing is
// chosen, "選択Files" while several entries of the file list are selected.
inline const QString kNothingChosen = QStringLiteral(" ");
inline const QString kSeveralChosen = QStringLiteral("選択Files");

// Empty or " ".
inline bool isBlankField(const QString& text)
{
    return text.isEmpty() || text == kNothingChosen;
}
