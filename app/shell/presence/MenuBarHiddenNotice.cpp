/*
 * Lays the notice out as one column of title, texts and buttons, and leads clicks and keys to the
 * two callbacks it was given. The constructor fixes the width, has build() create the children,
 * and only then connects the buttons. A click and its matching key call the same callback through
 * run(), so both ways behave alike. The height is not stored: sizeHint() works it out from the
 * layout for the fixed width.
 */
#include "MenuBarHiddenNotice.h"

#include "StrongSpanText.h"
#include "SymbolMark.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/buttons/InkButton.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/text/TextBlock.h>

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace ravlo::shell {
namespace {

constexpr ui::FontToken kTitleFont{17, QFont::DemiBold};
constexpr double kSymbolSize = 22;
constexpr int kTitleSpacing = 10;
constexpr int kButtonSpacing = 8;
constexpr int kButtonsTopPadding = 4;

// Either callback may be empty, and calling an empty std::function would throw
// std::bad_function_call.
void run(const std::function<void()> &action)
{
    if (action)
        action();
}

} // namespace

MenuBarHiddenNotice::MenuBarHiddenNotice(const QString &hotkey, const QString &advice, std::function<void()> showInDock,
                                         std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), showInDock_(std::move(showInDock)), dismiss_(std::move(dismiss))
{
    setFixedWidth(kWidth);
    build(hotkey, advice);
    // Must come after build(): until then both button pointers are null.
    connect(ok_, &QAbstractButton::clicked, this, [this] { run(dismiss_); });
    connect(showInDockButton_, &QAbstractButton::clicked, this, [this] { run(showInDock_); });
}

void MenuBarHiddenNotice::build(const QString &hotkey, const QString &advice)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSpacing);

    auto *title = new QHBoxLayout;
    title->setSpacing(kTitleSpacing);
    title->addWidget(
        new SymbolMark(QStringLiteral("menubar.rectangle"), kSymbolSize, QFont::DemiBold, ui::Palette::ink, this), 0,
        Qt::AlignVCenter);
    // The stretch of 1 gives the text the width that the symbol leaves over.
    title->addWidget(new ui::TextBlock(QStringLiteral("RAVLO is running"), kTitleFont, ui::Palette::ink, 0, this), 1,
                     Qt::AlignVCenter);
    column->addLayout(title);

    column->addWidget(new StrongSpanText(QStringLiteral("Dictation works as usual. "), hotkey,
                                         QStringLiteral(" to start."), ui::Theme::Typography::body, QFont::DemiBold,
                                         ui::Palette::ink, this));
    const QString notes[] = {
        QStringLiteral("Your desktop shows no system tray, so RAVLO's icon cannot be seen."),
        advice,
        QStringLiteral("Put RAVLO in the taskbar as well, and it is always one click away."),
    };
    for (const QString &note : notes)
        column->addWidget(new ui::TextBlock(note, ui::Theme::Typography::body, ui::Palette::ink2, 0, this));

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, kButtonsTopPadding, 0, 0);
    buttons->setSpacing(kButtonSpacing);
    // Takes up the spare width, so both buttons sit at the trailing edge.
    buttons->addStretch(1);
    ok_ = new ui::TonalButton(QStringLiteral("OK"), false, this);
    showInDockButton_ = new ui::InkButton(QStringLiteral("Show in taskbar"), false, this);
    buttons->addWidget(ok_);
    buttons->addWidget(showInDockButton_);
    column->addLayout(buttons);
}

// QWidget::heightForWidth() asks the layout, so wrapped text raises the hint.
QSize MenuBarHiddenNotice::sizeHint() const
{
    return {kWidth, heightForWidth(kWidth)};
}

void MenuBarHiddenNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::Palette::canvas.on(this));
}

void MenuBarHiddenNotice::keyPressEvent(QKeyEvent *event)
{
    // The keypad's Enter carries KeypadModifier, so that one is let through. With another
    // modifier, as in Ctrl+Return, the key goes to the base class and runs neither callback.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        run(dismiss_);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        run(showInDock_);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Stops a handled key from going on to the parent widget.
    event->accept();
}

} // namespace ravlo::shell
