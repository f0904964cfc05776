#include "PermissionPage.h"

#include "AccessRow.h"
#include "Hint.h"
#include "StepTitle.h"

#include <ui/tokens/Palette.h>
#include <ui/widgets/buttons/PrimaryButton.h>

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
      hint_(new Hint(QString())), button_(new ui::PrimaryButton(QStringLiteral("Allow"), kButtonHeight))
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
    setFocusPolicy(Qt::StrongFocus);
    connect(button_, &QAbstractButton::clicked, this, &PermissionPage::allowPressed);
}

void PermissionPage::setGrants(const Permissions &granted, const std::optional<QString> &hint,
                               const QString &buttonTitle)
{
    microphone_->setGranted(granted.microphone);
    accessibility_->setGranted(granted.accessibility);
    if (hint)
        hint_->setText(*hint);
    hint_->setVisible(hint.has_value());
    button_->setText(buttonTitle);
}

const Hint *PermissionPage::hint() const
{
    return hint_->isVisibleTo(this) ? hint_ : nullptr;
}

void PermissionPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

// The button is the page's default: Return presses it.
void PermissionPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        button_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ravlo::settings
