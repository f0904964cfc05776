/*
 * Shows the two permissions, an optional hint and the default button. The owner passes the current
 * state to setGrants(), which updates the rows, starts the hint's fade when it comes or goes and
 * renames the button. Each step of the fade reaches fadeHint(), which also hides the hint at its
 * end. A click or Return leads to the same signal, allowPressed().
 */
#include "PermissionPage.h"

#include "AccessRow.h"
#include "Hint.h"
#include "StepTitle.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/widgets/buttons/PrimaryButton.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace ravlo::settings {

namespace {
constexpr int kButtonHeight = 40;
} // namespace

PermissionPage::PermissionPage(QWidget *parent)
    : QWidget(parent), title_(new StepTitle(QStringLiteral("Allow access"),
                                            QStringLiteral("So RAVLO can hear you and type where your cursor is."))),
      microphone_(new AccessRow(QStringLiteral("mic"), ui::Palette::ink, QStringLiteral("Microphone"),
                                QStringLiteral("To hear you"), false)),
      accessibility_(new AccessRow(QStringLiteral("character.cursor.ibeam"), ui::Palette::ink,
                                   QStringLiteral("Accessibility"), QStringLiteral("To write where your cursor is"),
                                   false)),
      hint_(new Hint(QString())), button_(new ui::PrimaryButton(QStringLiteral("Allow"), kButtonHeight)),
      hintOpacity_(new ui::MotionValue(0, ui::Motion::smooth, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 24, 40, 36);
    column->setSpacing(0);
    column->addWidget(title_);
    column->addSpacing(28);
    column->addWidget(microphone_);
    column->addSpacing(12);
    column->addWidget(accessibility_);
    column->addWidget(hint_);
    column->addSpacing(12);
    column->addStretch(1);
    column->addWidget(button_);
    hint_->hide();
    hint_->setGraphicsEffect(new QGraphicsOpacityEffect);
    connect(hintOpacity_, &ui::MotionValue::valueChanged, this, &PermissionPage::fadeHint);
    setFocusPolicy(Qt::StrongFocus);
    connect(button_, &QAbstractButton::clicked, this, &PermissionPage::allowPressed);
}

void PermissionPage::setGrants(const Permissions &granted, const std::optional<QString> &hint,
                               const QString &buttonTitle)
{
    microphone_->setGranted(granted.microphone);
    accessibility_->setGranted(granted.accessibility);
    // Without a hint the old text is left alone, so the note still has its words while it fades
    // out.
    if (hint)
        hint_->setText(*hint);
    // Only coming or going fades; a new text for a hint already shown is replaced in place.
    if (hint.has_value() != hintShown_) {
        // Set before the fade starts, as fadeHint() reads it to tell the two directions apart.
        hintShown_ = hint.has_value();
        if (hintShown_)
            hint_->show();
        if (isVisible() && !ui::ThemeMode::reduceMotion())
            hintOpacity_->animateTo(hintShown_ ? 1 : 0);
        else
            hintOpacity_->setNow(hintShown_ ? 1 : 0);
        // Applies the starting value right away: a hint just shown has opacity 0 from the outset
        // and does not flash at full strength.
        fadeHint();
    }
    button_->setText(buttonTitle);
}

const Hint *PermissionPage::hint() const
{
    // Null as soon as the hint is withdrawn, even while its widget is still fading out.
    return hintShown_ ? hint_ : nullptr;
}

// The hint's opacity follows its fade; once faded out it is hidden and gives its room back.
void PermissionPage::fadeHint()
{
    // The constructor installs this effect, which the cast relies on.
    auto *effect = static_cast<QGraphicsOpacityEffect *>(hint_->graphicsEffect());
    effect->setOpacity(hintOpacity_->value());
    effect->setEnabled(hintOpacity_->value() < 1.0); // at rest it is drawn as it is
    // The value is 0 at the start of a fade-in too; the flag keeps the hint from being hidden
    // then.
    if (!hintShown_ && hintOpacity_->value() <= 0.0)
        hint_->hide();
}

void PermissionPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page takes the keyboard for its default button, unless something on it has it.
    if (!isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

// The button is the page's default: Return presses it.
void PermissionPage::keyPressEvent(QKeyEvent *event)
{
    // Qt reports the main key as Key_Return and the keypad's as Key_Enter. Other keys go on to
    // QWidget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        button_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ravlo::settings
