/*
 * Builds the sandbox before the window and destroys them in the reverse order, because the window
 * starts in the sandbox's directory and must not outlive it.
 */
#include "form_fixture.hpp"

#include <QTest>
#include <QWhatsThis>

void FormFixture::setUp(const std::function<void(Sandbox&)>& prepare)
{
    sandbox_ = std::make_unique<Sandbox>();
    if (prepare) prepare(*sandbox_);
    restart();
}

void FormFixture::tearDown()
{
    QWhatsThis::hideText();
    form_.reset();
    sandbox_.reset();
}

void FormFixture::restart()
{
    form_.reset();
    QDir::setCurrent(sandbox_->startDir());
    form_ = std::make_unique<TForm1>();
    form_->show();
    form_->activateWindow();
    if (!QTest::qWaitForWindowActive(form_.get())) qFatal("the main window did not become active");
}
