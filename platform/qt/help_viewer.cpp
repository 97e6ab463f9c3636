/*
 * Shows help pages from the resources in three ways: as What's This text, as a pop-up under the
 * focused control, and in a separate help window. A "helpContext" number, set as a dynamic
 * property on widgets and actions, picks the page. The two pop-up forms drop link paragraphs,
 * while the window keeps them and loads the pages they lead to.
 */
#include "help_viewer.hpp"

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextBrowser>
#include <QWhatsThis>
#include <QWidget>

#include "message_box.hpp"
#include "unbroken_words.hpp"

namespace rastek {
namespace {

constexpr const char* kContextProperty = "helpContext";

QString topicPath(int context)
{
    return QStringLiteral(":/help/topic-%1.html").arg(context);
}

// A topic as a pop-up shows no links: they would lead nowhere from there.
QString popupText(int context)
{
    // Only a paragraph that is nothing but one plain link goes, with its line break; a link within
    // running text, or one with markup inside it, stays.
    static const QRegularExpression link(QStringLiteral("<p><a href=[^>]*>[^<]*</a></p>\\n?"));
    return helpTopic(context).remove(link);
}

// The help window: its pages, and those its links lead to, with their words held together as
// the pop-ups have them.
class HelpBrowser final : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override
    {
        QVariant resource = QTextBrowser::loadResource(type, name);
        // Only HTML that arrives as raw bytes is decoded and converted; images, style sheets and
        // failed loads pass through as they are.
        if (type == QTextDocument::HtmlResource && resource.userType() == QMetaType::QByteArray)
            return withUnbrokenWords(QString::fromUtf8(resource.toByteArray()));
        return resource;
    }
};

void showTopicPopup(QWidget* widget)
{
    const int context = widget ? helpContextOf(widget) : 0;
    if (context == 0) return;
    QWhatsThis::showText(widget->mapToGlobal(QPoint(widget->width() / 2, widget->height())),
                         popupText(context), widget);
}

} // namespace

QString helpTopic(int context)
{
    QFile file(topicPath(context));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return withUnbrokenWords(QString::fromUtf8(file.readAll()));
}

int helpContextOf(const QWidget* widget)
{
    // A property that is unset, not a number, zero or negative counts as none, so the search goes
    // on to the parent.
    for (; widget; widget = widget->parentWidget()) {
        const int context = widget->property(kContextProperty).toInt();
        if (context > 0) return context;
    }
    return 0;
}

// Covers the widgets and actions that exist at the time of the call; ones added later get no text.
// Each call also adds its own pair of shortcuts, so call it once per window.
void installWhatsThisHelp(QWidget* window)
{
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const int context = widget->property(kContextProperty).toInt();
        if (context > 0) widget->setWhatsThis(popupText(context));
    }
    // A menu shows its highlighted command's topic on F1 and in What's This mode.
    for (QAction* action : window->findChildren<QAction*>()) {
        const int context = action->property(kContextProperty).toInt();
        if (context > 0) action->setWhatsThis(popupText(context));
    }
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
    QObject::connect(f1, &QShortcut::activated, window,
                     [window] { showTopicPopup(window->focusWidget()); });
    auto* shiftF1 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), window);
    QObject::connect(shiftF1, &QShortcut::activated, window, &QWhatsThis::enterWhatsThisMode);
}

void showHelpWindow(int context, QWidget* owner)
{
    // Closing only hides the window, so each owner keeps one browser, found again here by its
    // object name.
    auto* browser = owner->findChild<QTextBrowser*>(QStringLiteral("HelpWindow"));
    if (!browser) {
        browser = new HelpBrowser(owner);
        browser->setObjectName(QStringLiteral("HelpWindow"));
        browser->setWindowFlag(Qt::Window);
        browser->setFont(owner->font());
        browser->setWindowTitle(kApplicationTitle + QStringLiteral(" ヘルプ"));
        browser->resize(480, 420);
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            auto* closing = new QShortcut(keys, browser);
            QObject::connect(closing, &QShortcut::activated, browser, &QWidget::close);
        }
    }
    // Context 12 gives "qrc:/help/topic-12.html", the URL form of the resource path
    // ":/help/topic-12.html".
    browser->setSource(QUrl(QStringLiteral("qrc") + topicPath(context)));
    browser->show();
    browser->raise();
    browser->activateWindow();
}

} // namespace rastek
