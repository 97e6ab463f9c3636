#include "widget_events.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <memory>

#include "exception_routing.hpp"

namespace rastek {
namespace {

QChar typedCharacter(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kEnterKey;
    case Qt::Key_Escape: return kEscKey;
    default: return event.text().isEmpty() ? QChar() : event.text().front();
    }
}

// Focus that moves because a drop-down list or menu opens, or because another window becomes
// active, comes back to the same control: it neither enters nor leaves it.
bool movesWithinTheControl(const QEvent* event)
{
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

class EventRelay : public QObject {
public:
    EventRelay(QWidget* widget, QEvent::Type type, std::function<void(QEvent*)> handler)
        : QObject(widget), type_(type), handler_(std::move(handler))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_) runGuarded([&] { handler_(event); });
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void(QEvent*)> handler_;
};

// Enter and the keypad's Enter press the push or picture button that has the focus, as Space
// does. Elsewhere Enter stays what it was: a dialog's default button, a box's confirmation.
class EnterPressesButtons : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() ||
            !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)))
            return false;
        if (!key->isAutoRepeat()) button->animateClick();
        return true;
    }
};

} // namespace

void enterPressesFocusedButtons()
{
    const QString name = QStringLiteral("EnterPressesButtons");
    if (qApp->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* filter = new EnterPressesButtons(qApp);
    filter->setObjectName(name);
    qApp->installEventFilter(filter);
}

void captionSwitch(QLabel* caption, QAbstractButton* box)
{
    box->setAccessibleName(caption->text());
    caption->setBuddy(box);
    new EventRelay(caption, QEvent::MouseButtonRelease, [caption, box](QEvent* event) {
        const auto* release = static_cast<QMouseEvent*>(event);
        if (release->button() == Qt::LeftButton && caption->rect().contains(release->position().toPoint()))
            box->click();
    });
}

void onKeyPress(QWidget* widget, std::function<void(QChar)> handler)
{
    new EventRelay(widget, QEvent::KeyPress, [handler = std::move(handler)](QEvent* event) {
        const QChar typed = typedCharacter(*static_cast<QKeyEvent*>(event));
        if (!typed.isNull()) handler(typed);
    });
}

void onEnter(QWidget* widget, std::function<void()> handler)
{
    new EventRelay(widget, QEvent::FocusIn, [handler = std::move(handler)](QEvent* event) {
        if (!movesWithinTheControl(event)) handler();
    });
}

void onExit(QWidget* widget, std::function<void()> handler)
{
    new EventRelay(widget, QEvent::FocusOut, [handler = std::move(handler)](QEvent* event) {
        if (!movesWithinTheControl(event)) handler();
    });
}

// The box activates a history entry also when the focus leaves it with that entry's text
// typed: that activation comes while the focus-out is handled, and is passed over.
void onPick(QComboBox* box, std::function<void()> handler)
{
    auto leaving = std::make_shared<bool>(false);
    new EventRelay(box, QEvent::FocusOut, [box, leaving](QEvent* event) {
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return;
        *leaving = true;
        QTimer::singleShot(0, box, [leaving] { *leaving = false; });
    });
    QObject::connect(box, &QComboBox::activated, box, [leaving, handler = std::move(handler)] {
        if (!*leaving) runGuarded(handler);
    });
}

} // namespace rastek
