#pragma once

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

namespace rastek {

// Tells a list that the directory it shows was changed by someone else, once the change can be
// shown without pulling an entry from under the user: never while a mouse button is down, a
// pop-up menu is open or a double-click could still follow a press on the list, and never
// while the list is disabled (a search writing thousands of files into the directory), but
// once as soon as it is enabled again. Changes that come in a burst are told once.
class DirectoryWatch : public QObject {
public:
    // A list that shows what a search writes while it runs is told of changes while it is
    // disabled too (`whileDisabled`), at most about once a second.
    enum class WhileDisabled { Wait, Tell };

    DirectoryWatch(QWidget* list, std::function<void()> changed, WhileDisabled whileDisabled = WhileDisabled::Wait);

    // Watches `directory` instead of the one watched before.
    void watch(const QString& directory);
    // A mouse button went down on the list.
    void notePress() { sincePress_.start(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void noteChange();
    void startSettling();
    void tellWhenSettled();
    bool userIsActing() const;

    QWidget* list_;
    std::function<void()> changed_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    QElapsedTimer sincePress_;
    WhileDisabled whileDisabled_;
    bool pending_ = false;
};

} // namespace rastek
