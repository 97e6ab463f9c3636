#pragma once

#include <QString>
#include <functional>

#include "platform/version.hpp"

class QWidget;

namespace rastek {

inline const QString kApplicationTitle = QString::fromLatin1(kProductName);

// Every message box of the program: the fixed text, one OK button, the program's title.
void showMessage(const QString& text, QWidget* parent = nullptr);

// A message that says where: the fixed text, and on a second line the path and, when
// `systemError` (an errno value) is not 0, the system's reason.
QString withPlace(const QString& text, const QString& path, int systemError);

// Tests replace the message box with a sink that records the texts; an empty sink restores
// the real box. Returns the sink that was in place.
using MessageSink = std::function<void(const QString&)>;
MessageSink setMessageSink(MessageSink sink);

} // namespace rastek
