/*
 * Builds a dialog of fixed width from a heading, a message, a column for what a derived alert adds
 * and a button box, and colours it from the palette tokens. The constructor lays these parts out,
 * dresses them once and connects dress() to the theme's change signal. Derived constructors then
 * fill the column with addContent() and the box with addButton(), which dresses again so that the
 * new button gets the colour of its role.
 */
#include "PaneAlert.h"

#include <base/Edition.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/text/TextBlock.h>

#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo::settings {
namespace {

constexpr int kMargin = 20;
constexpr int kHeadingGap = 6;
constexpr int kButtonsGap = 18;

} // namespace

// The parts are made without a parent; adding them to the layout below hands them to the dialog,
// which then owns and deletes them.
PaneAlert::PaneAlert(const QString &heading, const QString &message, QWidget *parent)
    : QDialog(parent), heading_(new ui::TextBlock(heading, ui::Typo::bodyStrong, ui::Palette::ink)),
      message_(new ui::TextBlock(message, ui::Typo::callout, ui::Palette::ink)), content_(new QVBoxLayout),
      buttons_(new QDialogButtonBox)
{
    setWindowTitle(Edition::productName());
    setFont(ui::Typo::callout.font());
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(0);
    layout->addWidget(heading_);
    layout->addSpacing(kHeadingGap);
    layout->addWidget(message_);
    // Stays in place even when nothing is added: an empty column takes no height, so only
    // kButtonsGap then parts the message from the buttons.
    layout->addLayout(content_);
    layout->addSpacing(kButtonsGap);
    layout->addWidget(buttons_);
    // The texts take the width inside the margins, and the layout gives the alert the size of
    // what it holds (the texts' height at that width) whenever it is laid out.
    heading_->setFixedWidth(kWidth - 2 * kMargin);
    message_->setFixedWidth(kWidth - 2 * kMargin);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    dress();
    connect(&ui::ThemeMode::instance(), &ui::ThemeMode::changed, this, &PaneAlert::dress);
}

QString PaneAlert::heading() const
{
    return heading_->text();
}

QString PaneAlert::message() const
{
    return message_->text();
}

void PaneAlert::addContent(QWidget *widget, int gap)
{
    content_->addSpacing(gap);
    content_->addWidget(widget);
}

QPushButton *PaneAlert::addButton(const QString &text, QDialogButtonBox::ButtonRole role)
{
    QPushButton *button = buttons_->addButton(text, role);
    // The constructor's dress() ran while the box was still empty, so without this call a
    // destructive button would keep the ink caption until the next change of the appearance.
    dress();
    return button;
}

void PaneAlert::dress()
{
    // Starts from the present palette, so the roles not set below keep their colours.
    QPalette palette = this->palette();
    const QColor surface = ui::Palette::surface.on(this), ink = ui::Palette::ink.on(this);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
        palette.setColor(role, surface);
    palette.setColor(QPalette::Button, ui::Palette::well.on(this));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, ink);
    palette.setColor(QPalette::PlaceholderText, ui::Palette::ink3.on(this));
    setPalette(palette);
    for (QAbstractButton *button : buttons_->buttons()) {
        if (buttons_->buttonRole(button) != QDialogButtonBox::DestructiveRole)
            continue;
        // The caption colour is set on the button itself, where it overrides the ink the button
        // takes from the dialog.
        QPalette destructive = button->palette();
        destructive.setColor(QPalette::ButtonText, ui::Palette::danger.on(this));
        button->setPalette(destructive);
    }
}

} // namespace ravlo::settings
