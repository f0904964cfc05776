/*
 * Builds the sign-in form once and afterwards only updates it. What the user types or picks goes
 * into model_, what they ask for goes to the gate, and both paths come back to refresh(), which
 * takes a new reading of the gate and sets the widgets from the model's answers. Event handlers
 * therefore change state and leave titles, visibility and enabling to refresh(). Replies to the
 * gate's asynchronous calls are bound to this widget and end with it.
 */
#include "SignIn.h"

#include "CalmField.h"
#include "DisclosureButton.h"
#include "OrDivider.h"
#include "ProgressButton.h"
#include "Promise.h"
#include "ProviderButton.h"

#include <services/account/AccountGate.h>
#include <services/account/views/Notice.h>

#include <base/Preferences.h>
#include <tasks/Tasks.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/buttons/TextButton.h>
#include <ui/widgets/controls/PillPicker.h>
#include <ui/widgets/surfaces/InsetDivider.h>
#include <ui/widgets/text/TextBlock.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace ravlo::account {

namespace {
constexpr int kStackSpacing = 18;
constexpr int kFormSpacing = 10;
constexpr int kProviderSpacing = 10;
constexpr int kPromiseSpacing = 9;
constexpr int kResetRowSpacing = 12;
constexpr double kSubmitHeight = 40;
constexpr ui::FontToken kTrademarkFont{9, QFont::Normal};

// `widget` in a holder that keeps `top` and `bottom` of room around it.
QWidget *padded(QWidget *widget, int top, int bottom)
{
    // The layout makes `widget` a child of the holder. Hiding the holder hides the room as well,
    // which is how the closed email section leaves no gap of 8.
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, top, 0, bottom);
    column->setSpacing(0);
    column->addWidget(widget);
    return holder;
}

QVBoxLayout *stackOn(QWidget *widget, int spacing)
{
    // Layouts start with the style's own margins; clearing them leaves the spacing to the
    // constants above.
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// Runs `then` on the GUI thread once `future` has finished, while `context` lives.
template <typename Then> void whenDone(QFuture<void> future, QObject *context, Then then)
{
    // continueOn's callback takes a value and a QFuture<void> has none, so a `true` is chained on
    // and then dropped.
    continueOn(future.then(QtFuture::Launch::Sync, [] { return true; }), context,
               [then = std::move(then)](bool) mutable { then(); });
}
} // namespace

SignIn::SignIn(AccountGate &gate, const Preferences &preferences, Options options, QWidget *parent)
    : QWidget(parent), gate_(gate),
      model_(options, preferences.boolValue(QString(SignInModel::kSignedInBeforeKey), false))
{
    // The builders below ask the model for titles and placeholders, so it gets its reading of the
    // gate first.
    model_.gate = GateReading::of(gate_);
    auto *column = stackOn(this, kStackSpacing);
    // The two arrangements build different widgets: disclosure_ and picker_ exist only in the
    // first, orDivider_ only in the second, hence the null checks in refresh().
    if (!model_.enterprise()) {
        column->addWidget(makeProviderStack());
        column->addWidget(makeEmailSection());
    } else {
        column->addWidget(makeEmailForm());
        orDivider_ = new OrDivider;
        column->addWidget(orDivider_);
        column->addWidget(makeProviderStack());
    }
    // Starts empty; refresh() fills it and shows it only when the gate has a problem to tell.
    problem_ = new Notice(QString(), ui::Palette::danger);
    column->addWidget(problem_);
    if (!options.inSetup) {
        column->addWidget(padded(new ui::InsetDivider(0, 0.4), 2, 2));
        column->addWidget(makePrivacyPromises());
    }
    trademark_ = new ui::TextBlock(trademarkText(), kTrademarkFont, ui::Palette::ink3);
    column->addWidget(padded(trademark_, 4, 0));
    // Needs the four fields, so it follows the builders.
    connectFields();
    connect(&gate_, &AccountGate::changed, this, &SignIn::refresh);
    followProviders();
    // Touches nearly every widget made above, so it has to stay last.
    refresh();
}

SignIn::~SignIn() = default;

QString SignIn::trademarkText()
{
    return QStringLiteral("Apple and the Apple logo are trademarks of Apple Inc., registered in the U.S. and other "
                          "countries. Google and the Google logo are trademarks of Google LLC.");
}

bool SignIn::waitsForProvider() const
{
    // Both are needed: isWorking() alone is also true during an email sign-in, where a provider's
    // Cancel has no place.
    return providerWaiting_ && gate_.isWorking();
}

QList<ProviderButton *> SignIn::providerButtons() const
{
    return providerButtons_;
}

QWidget *SignIn::makeProviderStack()
{
    providerStack_ = new QWidget;
    providerColumn_ = stackOn(providerStack_, kProviderSpacing);
    providerCancel_ = new ui::TextButton(QStringLiteral("Cancel"), ui::Palette::ink2);
    connect(providerCancel_, &QAbstractButton::clicked, &gate_, &AccountGate::cancelProviderSignIn);
    // Cancel goes in first; followProviders() inserts the buttons above it.
    providerColumn_->addWidget(providerCancel_, 0, Qt::AlignHCenter);
    return providerStack_;
}

QWidget *SignIn::makeEmailSection()
{
    auto *group = new QWidget;
    auto *column = stackOn(group, 0);
    disclosure_ = new DisclosureButton(QStringLiteral("Use an email and password instead"));
    connect(disclosure_, &DisclosureButton::toggleRequested, this, [this] {
        // The new value is the opposite of what the section shows, not of showingPassword itself,
        // so a click always asks for a visible change.
        model_.showingPassword = !model_.emailSectionOpen();
        refresh();
    });
    column->addWidget(disclosure_);
    emailSection_ = padded(makeEmailForm(), 8, 0);
    column->addWidget(emailSection_);
    return group;
}

QWidget *SignIn::makeEmailForm()
{
    auto *form = new QWidget;
    auto *column = stackOn(form, kFormSpacing);
    if (!model_.enterprise()) {
        // The segments' values are the ones creatingAccount takes: false for signing in, true for
        // a new account.
        picker_ = new ui::PillPicker({{QStringLiteral("Sign in"), false}, {QStringLiteral("Create account"), true}},
                                     QStringLiteral("Sign in or create an account"));
        // Only the model changes here; the picker gets its selection back from refresh(), as
        // makingAccount() answers.
        connect(picker_, &ui::PillSegments::selectionRequested, this, [this](const QVariant &value) {
            model_.creatingAccount = value.toBool();
            refresh();
        });
        column->addWidget(picker_, 0, Qt::AlignLeft);
    } else {
        workEmail_ =
            new ui::TextBlock(QStringLiteral("Use your work email."), ui::Theme::Typography::help, ui::Palette::ink2);
        column->addWidget(workEmail_);
    }
    emailField_ = new CalmField(QStringLiteral("Email"), CalmField::Content::userName);
    // The content type given here is only a start: refresh() switches it between password and
    // newPassword with the picker.
    passwordField_ = new CalmField(model_.passwordPlaceholder(), CalmField::Content::password);
    column->addWidget(emailField_);
    column->addWidget(passwordField_);
    submit_ = new ProgressButton(model_.submitTitle(), kSubmitHeight);
    connect(submit_, &QAbstractButton::clicked, this, &SignIn::submit);
    column->addWidget(submit_);
    confirmation_ = new Notice(
        QStringLiteral("Account created. Check your email to confirm the address, then sign in."), ui::Palette::mint);
    column->addWidget(confirmation_);
    forgot_ = new ui::TextButton(QStringLiteral("Forgot password?"), ui::Palette::ink);
    connect(forgot_, &QAbstractButton::clicked, this, &SignIn::forgotPassword);
    column->addWidget(forgot_, 0, Qt::AlignHCenter);
    column->addWidget(makeResetSection());
    return form;
}

QWidget *SignIn::makeResetSection()
{
    resetSection_ = new QWidget;
    auto *column = stackOn(resetSection_, kFormSpacing);
    column->addWidget(padded(new ui::InsetDivider, 4, 4));
    resetSentence_ = new ui::TextBlock(model_.resetSentence(), ui::Theme::Typography::help, ui::Palette::ink2);
    column->addWidget(resetSentence_);
    codeField_ = new CalmField(QStringLiteral("Code from the email"), CalmField::Content::oneTimeCode);
    newPasswordField_ =
        new CalmField(QStringLiteral("New password (8 or more characters)"), CalmField::Content::newPassword);
    column->addWidget(codeField_);
    column->addWidget(newPasswordField_);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kResetRowSpacing);
    resetCancel_ = new ui::TextButton(QStringLiteral("Cancel"), ui::Palette::ink2);
    connect(resetCancel_, &QAbstractButton::clicked, this, &SignIn::cancelReset);
    setPassword_ = new ProgressButton(model_.setPasswordTitle(), kSubmitHeight);
    connect(setPassword_, &QAbstractButton::clicked, this, &SignIn::setNewPassword);
    row->addWidget(resetCancel_, 0, Qt::AlignVCenter);
    // The stretch gives this button the width that Cancel leaves.
    row->addWidget(setPassword_, 1);
    column->addLayout(row);
    return resetSection_;
}

QWidget *SignIn::makePrivacyPromises()
{
    auto *block = new QWidget;
    auto *column = stackOn(block, kPromiseSpacing);
    promises_ = {
        new Promise(QStringLiteral("mic.slash.fill"), QStringLiteral("Your voice never leaves this device")),
        new Promise(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("No transcript is ever uploaded"))};
    for (Promise *promise : std::as_const(promises_))
        column->addWidget(promise);
    return block;
}

void SignIn::connectFields()
{
    // Ties a field to its string in the model. textChanged, unlike textEdited, also reports text
    // set from code, so emptying a field elsewhere empties the model too. refresh() never sets a
    // field's text, so the two do not call each other in a loop.
    const auto follow = [this](CalmField *field, QString SignInModel::*member) {
        connect(field->lineEdit(), &QLineEdit::textChanged, this, [this, member](const QString &text) {
            model_.*member = text;
            refresh();
        });
    };
    follow(emailField_, &SignInModel::email);
    follow(passwordField_, &SignInModel::password);
    follow(codeField_, &SignInModel::resetCode);
    follow(newPasswordField_, &SignInModel::newPassword);
    // Return runs the action of the button its field belongs to (each is its group's default).
    for (CalmField *field : {emailField_, passwordField_})
        connect(field->lineEdit(), &QLineEdit::returnPressed, this, &SignIn::submit);
    // Return also arrives while the button is disabled, so submit() and setNewPassword() check for
    // themselves that they may run.
    for (CalmField *field : {codeField_, newPasswordField_})
        connect(field->lineEdit(), &QLineEdit::returnPressed, this, &SignIn::setNewPassword);
}

void SignIn::refresh()
{
    // Comes first: the model's answers below have to rest on the gate as it is now.
    model_.gate = GateReading::of(gate_);
    // Comes before the button loop and the visibility checks, so that they work on the buttons now
    // on offer.
    followProviders();
    const bool working = model_.gate.isWorking;
    const bool making = model_.makingAccount();

    for (ProviderButton *button : std::as_const(providerButtons_))
        button->setBusy(working);
    // Set apart from the stack below it in the code, because the stack stays up while Cancel comes
    // and goes.
    providerCancel_->setVisible(waitsForProvider());
    // With no provider on offer the whole stack goes, and the "or" with it, since there is nothing
    // left to separate.
    providerStack_->setVisible(!providerButtons_.isEmpty());
    if (orDivider_)
        orDivider_->setVisible(!providerButtons_.isEmpty());

    if (disclosure_) {
        disclosure_->setOpen(model_.emailSectionOpen());
        emailSection_->setVisible(model_.emailSectionOpen());
    }
    // Shows makingAccount(), not the raw creatingAccount, so that the picker agrees with the
    // titles and the password's content type.
    if (picker_)
        picker_->setSelection(making);
    passwordField_->setPlaceholder(model_.passwordPlaceholder());
    passwordField_->setContent(making ? CalmField::Content::newPassword : CalmField::Content::password);
    submit_->setText(model_.submitTitle());
    submit_->setWorking(working);
    submit_->setEnabled(model_.canSubmit());
    confirmation_->setVisible(model_.showsConfirmation());
    forgot_->setVisible(model_.showsForgotPassword());
    forgot_->setEnabled(!working);

    resetSection_->setVisible(model_.showsResetSection());
    resetSentence_->setText(model_.resetSentence());
    setPassword_->setText(model_.setPasswordTitle());
    setPassword_->setWorking(working);
    setPassword_->setEnabled(model_.canSetPassword());

    const QString problem = gate_.problem();
    problem_->setText(problem);
    problem_->setVisible(!problem.isEmpty());
}

// Makes the provider buttons match the gate's list, in its order, and leaves them alone when they
// already do. refresh() runs at every keystroke, and rebuilding each time would lose a button's
// hover, press and focus.
void SignIn::followProviders()
{
    const std::vector<Provider> &offered = gate_.providers();
    // With both ends given, std::equal also compares lengths, so one button against two offers
    // counts as different even when the first matches.
    const bool same =
        std::equal(offered.begin(), offered.end(), providerButtons_.begin(), providerButtons_.end(),
                   [](Provider provider, const ProviderButton *button) { return button->provider() == provider; });
    if (same)
        return;
    // Deleting a widget also takes it out of its layout; the list is cleared at once because its
    // pointers are now dead.
    qDeleteAll(providerButtons_);
    providerButtons_.clear();
    int at = 0;
    for (const Provider provider : offered) {
        auto *button = new ProviderButton(provider, gate_.isWorking());
        connect(button, &QAbstractButton::clicked, this, [this, provider] { startProviderSignIn(provider); });
        // Counting from 0 keeps the gate's order and pushes Cancel down: two buttons take 0 and 1,
        // and Cancel ends at 2.
        providerColumn_->insertWidget(at++, button);
        providerButtons_.append(button);
    }
}

void SignIn::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The account model applies what the service offers, and asks once per run; the form has
    // nothing of its own to finish or cancel.
    gate_.loadProviders();
}

void SignIn::startProviderSignIn(Provider provider)
{
    // Set before the call, so that a changed() sent during it already finds the flag and can show
    // Cancel.
    providerWaiting_ = true;
    whenDone(gate_.signIn(provider), this, [this] {
        // Lowered however the sign-in ended; a problem, if there is one, is read from the gate in
        // refresh().
        providerWaiting_ = false;
        refresh();
    });
    // Shows the waiting state now, without depending on a signal from the gate.
    refresh();
}

void SignIn::submit()
{
    // Takes a new reading so that the check below does not rest on an older one; a second Return
    // is judged by the gate's state at that moment.
    model_.gate = GateReading::of(gate_);
    if (!model_.canSubmit())
        return;
    const QString email = model_.email;
    const QString password = model_.password;
    if (model_.makingAccount()) {
        // signUp() reports success itself. On failure the password stays in the field for another
        // try.
        continueOn(gate_.signUp(email, password), this, [this](bool made) {
            if (made)
                clearPassword();
        });
        return;
    }
    // signIn() returns no value, so success is read from the gate: an empty problem means the
    // password can go.
    whenDone(gate_.signIn(email, password), this, [this] {
        if (gate_.problem().isEmpty())
            clearPassword();
    });
}

void SignIn::setNewPassword()
{
    model_.gate = GateReading::of(gate_);
    if (!model_.canSetPassword())
        return;
    continueOn(gate_.completePasswordReset(model_.resetAddress(), model_.resetCode, model_.newPassword), this,
               [this](bool set) {
                   // After a refusal the code and the new password stay, so the user can correct
                   // them.
                   if (!set)
                       return;
                   // Emptying the fields also empties resetCode and newPassword in the model,
                   // through connectFields().
                   codeField_->setText(QString());
                   newPasswordField_->setText(QString());
               });
}

void SignIn::forgotPassword()
{
    // Only the "@" is looked for: "ana" is turned away with a sentence, "ana@b" goes on to the
    // gate.
    if (!model_.email.contains(u'@')) {
        gate_.setProblem(SignInModel::missingEmailSentence());
        return;
    }
    gate_.requestPasswordReset(model_.email);
}

void SignIn::cancelReset()
{
    // Leaves nothing of the abandoned reset behind: the typed code and password go first, then the
    // gate's pending reset, then any problem it left on show.
    codeField_->setText(QString());
    newPasswordField_->setText(QString());
    gate_.clearPendingReset();
    gate_.setProblem(QString());
}

void SignIn::clearPassword()
{
    // Goes through the field, not the model, so that the visible text and model_.password are
    // emptied together.
    passwordField_->setText(QString());
}

} // namespace ravlo::account
