/*
 * Fills the pane's alert with two masked fields and two buttons, and turns a click on "Change"
 * into a single signal. Both ways out go through empty(), so no typed password stays in the fields
 * of a closed alert; change() copies the answer out first.
 */
#include "PasswordAlert.h"

#include <ui/widgets/controls/WellField.h>

#include <QLineEdit>
#include <QPushButton>

namespace ravlo::settings {
namespace {

constexpr int kFieldsGap = 14;
constexpr int kFieldSpacing = 8;

ui::WellField *secureField(const QString &placeholder)
{
    auto *field = new ui::WellField(placeholder);
    field->lineEdit()->setEchoMode(QLineEdit::Password);
    // The placeholder disappears once something is typed, so assistive technology gets the field's
    // name separately.
    field->lineEdit()->setAccessibleName(placeholder);
    return field;
}

} // namespace

PasswordAlert::PasswordAlert(QWidget *parent)
    : PaneAlert(QStringLiteral("Change password"),
                QStringLiteral("At least 8 characters. You stay signed in on this computer; anywhere else signs in "
                               "again."),
                parent),
      newPassword_(secureField(QStringLiteral("New password"))), confirm_(secureField(QStringLiteral("Confirm"))),
      cancel_(addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)),
      change_(addButton(QStringLiteral("Change"), QDialogButtonBox::AcceptRole))
{
    addContent(newPassword_, kFieldsGap);
    addContent(confirm_, kFieldSpacing);
    change_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &PasswordAlert::reject);
    // Goes to change() and not straight to accept(), which would close the alert with the fields
    // still filled and nothing emitted.
    connect(change_, &QPushButton::clicked, this, &PasswordAlert::change);
    newPassword_->setFocus();
}

bool PasswordAlert::sameText(const QString &a, const QString &b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

void PasswordAlert::reject()
{
    empty();
    PaneAlert::reject();
}

void PasswordAlert::change()
{
    // Both answers are taken before empty(): compared afterwards, two cleared fields would count
    // as confirmed whatever had been typed.
    const QString newPassword = newPassword_->text();
    const bool confirmed = sameText(newPassword, confirm_->text());
    empty();
    accept();
    emit changeChosen(newPassword, confirmed);
}

void PasswordAlert::empty()
{
    newPassword_->setText({});
    confirm_->setText({});
}

} // namespace ravlo::settings
