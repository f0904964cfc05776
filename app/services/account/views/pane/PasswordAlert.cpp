#include "PasswordAlert.h"

#include "AlertLook.h"

#include <core/base/Edition.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/controls/WellField.h>
#include <ui/widgets/text/TextBlock.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo::settings {
namespace {

constexpr int kMargin = 20;
constexpr int kHeadingGap = 6;
constexpr int kFieldsGap = 14;
constexpr int kFieldSpacing = 8;
constexpr int kButtonsGap = 18;

ui::WellField *secureField(const QString &placeholder)
{
    auto *field = new ui::WellField(placeholder);
    field->lineEdit()->setEchoMode(QLineEdit::Password);
    field->lineEdit()->setAccessibleName(placeholder);
    return field;
}

} // namespace

PasswordAlert::PasswordAlert(QWidget *parent)
    : QDialog(parent),
      heading_(new ui::TextBlock(QStringLiteral("Change password"), ui::Typo::bodyStrong, ui::Palette::ink)),
      message_(new ui::TextBlock(QStringLiteral("At least 8 characters. You stay signed in on this computer; "
                                                "anywhere else signs in again."),
                                 ui::Typo::callout, ui::Palette::ink)),
      newPassword_(secureField(QStringLiteral("New password"))), confirm_(secureField(QStringLiteral("Confirm")))
{
    setWindowTitle(Edition::productName());
    AlertLook::follow(*this);

    auto *buttons = new QDialogButtonBox;
    cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    change_ = buttons->addButton(QStringLiteral("Change"), QDialogButtonBox::AcceptRole);
    connect(cancel_, &QPushButton::clicked, this, &PasswordAlert::reject);
    connect(change_, &QPushButton::clicked, this, &PasswordAlert::change);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(0);
    layout->addWidget(heading_);
    layout->addSpacing(kHeadingGap);
    layout->addWidget(message_);
    layout->addSpacing(kFieldsGap);
    layout->addWidget(newPassword_);
    layout->addSpacing(kFieldSpacing);
    layout->addWidget(confirm_);
    layout->addSpacing(kButtonsGap);
    layout->addWidget(buttons);
    setFixedSize(kWidth, layout->totalHeightForWidth(kWidth));
    // The default of the dialog only once the button is inside it.
    change_->setDefault(true);
    newPassword_->setFocus();
}

bool PasswordAlert::sameText(const QString &a, const QString &b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

QString PasswordAlert::heading() const
{
    return heading_->text();
}

QString PasswordAlert::message() const
{
    return message_->text();
}

void PasswordAlert::reject()
{
    empty();
    QDialog::reject();
}

void PasswordAlert::change()
{
    const QString newPassword = newPassword_->text();
    const bool confirmed = sameText(newPassword, confirm_->text());
    empty();
    // Closed before the owner hears of it, so that the owner's work finds the alert gone.
    QDialog::accept();
    emit changeChosen(newPassword, confirmed);
}

void PasswordAlert::empty()
{
    newPassword_->setText({});
    confirm_->setText({});
}

} // namespace ravlo::settings
