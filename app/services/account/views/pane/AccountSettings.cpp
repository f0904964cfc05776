#include "AccountSettings.h"

#include "PasswordAlert.h"
#include "SignOutAlert.h"

#include <services/account/AccountGate.h>
#include <services/account/views/Notice.h>
#include <settings/kit/SettingsAction.h>
#include <settings/kit/SettingsSection.h>
#include <shell/panes/page/PageStack.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/text/TextBlock.h>

#include <QVBoxLayout>

namespace ravlo::settings {
namespace {

using State = AccountState::State;

constexpr ui::ColorPair kAccountTint{ui::Rgb{0x4F8CFF}};

} // namespace

AccountSettings::AccountSettings(account::AccountGate &gate, QWidget *parent)
    : QWidget(parent), gate_(gate), page_(new shell::PageStack(QMargins(), kSectionSpacing, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
    page_->addSection(makeSignInSection(), shell::PageStack::Edges{false, true, true});
    // Not a card: placed in the content width, its edges line up with the card's.
    notice_ = new account::Notice(QString(), ui::Palette::danger);
    notice_->hide();
    page_->addSection(notice_, shell::PageStack::Edges{});
    makeAlerts();

    connect(&gate_, &account::AccountGate::changed, this, [this] {
        showAccount();
        showOutcome();
    });
    showAccount();
    showOutcome();
}

std::optional<QString> AccountSettings::accountHelp(State state, const QString &email)
{
    switch (state) {
    case State::checking:
        return QStringLiteral("Checking…");
    case State::signedOut:
        return QStringLiteral("Not signed in");
    case State::signedIn:
        if (email.isEmpty())
            return std::nullopt;
        return email;
    }
    return std::nullopt;
}

QWidget *AccountSettings::makeSignInSection()
{
    auto *section = new SettingsSection(QStringLiteral("Sign-in"));
    // The help line is made now and then shown, changed or hidden as the gate changes.
    accountRow_ = new SettingsAction(QStringLiteral("person.crop.circle"), kAccountTint, QStringLiteral("Signed in"),
                                     QString(), QStringLiteral("Sign out"), ActionRole::Destructive, false);
    connect(accountRow_, &SettingsAction::triggered, this, &AccountSettings::confirmSignOut);
    section->addRow(accountRow_);
    section->addDivider();
    passwordRow_ = new SettingsAction(QStringLiteral("key"), kAccountTint, QStringLiteral("Change password"),
                                      QStringLiteral("Set a new password for this account."), QStringLiteral("Change"),
                                      ActionRole::None, false);
    connect(passwordRow_, &SettingsAction::triggered, this, &AccountSettings::askForNewPassword);
    section->addRow(passwordRow_);
    return section;
}

void AccountSettings::makeAlerts()
{
    signOutAlert_ = new SignOutAlert(this);
    connect(signOutAlert_, &QDialog::finished, this, [this] { confirmingSignOut_ = false; });
    // Not kept: the sign-out ends on the gate, which the pane follows.
    connect(signOutAlert_, &SignOutAlert::signOutChosen, this, [this] { gate_.signOut(); });
    passwordAlert_ = new PasswordAlert(this);
    connect(passwordAlert_, &QDialog::finished, this, [this] { changingPassword_ = false; });
    connect(passwordAlert_, &PasswordAlert::changeChosen, this, &AccountSettings::passwordChosen);
}

void AccountSettings::showAccount()
{
    const State state = gate_.state();
    const std::optional<QString> help = accountHelp(state, gate_.accountEmail());
    ui::TextBlock *helpLine = accountRow_->helpText();
    helpLine->setText(help.value_or(QString()));
    helpLine->setVisible(help.has_value());
    // "Sign out" does not wait for a flow: a sign-out may start while another account step runs.
    accountRow_->setActionEnabled(state == State::signedIn);
    passwordRow_->setActionEnabled(state == State::signedIn && !gate_.isWorking());
}

void AccountSettings::showOutcome()
{
    // The problem comes first: every flow that ends in a confirmation clears the problem as it
    // starts, so a problem that stands beside a confirmation came after it.
    const QString problem = gate_.problem(), confirmation = gate_.confirmation();
    if (!problem.isEmpty()) {
        notice_->setTone(ui::Palette::danger);
        notice_->setText(problem);
    } else if (!confirmation.isEmpty()) {
        notice_->setTone(ui::Palette::mint);
        notice_->setText(confirmation);
    }
    notice_->setVisible(!problem.isEmpty() || !confirmation.isEmpty());
}

void AccountSettings::confirmSignOut()
{
    if (confirmingSignOut_)
        return;
    confirmingSignOut_ = true;
    signOutAlert_->open();
}

void AccountSettings::askForNewPassword()
{
    if (changingPassword_)
        return;
    changingPassword_ = true;
    passwordAlert_->open();
}

void AccountSettings::passwordChosen(const QString &newPassword, bool confirmed)
{
    // Neither flow is kept: each ends on the gate, which the pane follows.
    if (confirmed)
        gate_.changePassword(newPassword);
    else
        gate_.reportMismatchedPassword();
}

int AccountSettings::heightForWidth(int width) const
{
    return page_->heightForWidth(width);
}

QSize AccountSettings::sizeHint() const
{
    return {600, heightForWidth(600)};
}

} // namespace ravlo::settings
