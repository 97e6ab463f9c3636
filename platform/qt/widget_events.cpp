#include "widget_events.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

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

} // namespace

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

} // namespace rastek
