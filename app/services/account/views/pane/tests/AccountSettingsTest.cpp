// The Account pane offscreen over the account model, on a session against the local account
// service: the rows in each state of the gate, the two alerts (their texts, what "Change" sends
// for equal, differing and empty texts, both "Cancel"s, the confirmed sign-out) and the notice of
// the last outcome.
#include "services/account/tests/GateFixture.h"

#include <services/account/views/Notice.h>
#include <services/account/views/pane/AccountSettings.h>
#include <services/account/views/pane/PasswordAlert.h>
#include <services/account/views/pane/SignOutAlert.h>
#include <settings/kit/SettingsAction.h>
#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/controls/WellField.h>
#include <ui/widgets/text/TextBlock.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ravlo::settings {
namespace {

using namespace std::chrono_literals;
using State = AccountState::State;

const QString kEmail = QStringLiteral("ada@example.com");
// The password the account signs in with, and the one the service must still hold after a change
// that sends nothing.
const QString kPassword = QStringLiteral("correct horse");
const QString kMismatch = QStringLiteral("Those two passwords don't match. Try again.");
const QString kMalformed = QStringLiteral("Use a password of 8 to 72 characters.");
const QString kChanged =
    QStringLiteral("Password changed. Anywhere else you were signed in will ask you to sign in again.");

// The pane over the gate of the fixture, made while the gate checks, 600 wide; the interface
// clock is a manual clock of its own, so nothing the views animate runs on the session's clock.
class PaneTest : public account::testing::GateTest {
public:
    void SetUp() override
    {
        ui::testing::uiApplication(); // before the fixture's application: the views need widgets
        // Fixes the appearance to light whatever the desktop uses, so that the colour checks can
        // compare with the tokens' light values.
        ui::ThemeMode::setSystemDark(false);
        ui::installUiClock(uiClock);
        GateTest::SetUp();
        // Has to come after GateTest::SetUp(), since the pane is built over the fixture's gate.
        pane = std::make_unique<AccountSettings>(*gate);
        pane->resize(600, pane->heightForWidth(600));
        pane->show();
    }
    void TearDown() override
    {
        // The pane goes first, while the gate it was built over still exists. The system clock is
        // put back last, because uiClock is a member and ends with this fixture.
        pane.reset();
        GateTest::TearDown();
        ui::installUiClock(Clock::system());
    }

    using GateTest::gate;
    using GateTest::service;
    using GateTest::signInThroughGate;
    using GateTest::startGate;

    // Signed in as kEmail, with the service's log and the analytics emptied afterwards.
    void signIn()
    {
        signInThroughGate(kEmail, kPassword);
        // The gate's own step after entering the signed-in state runs now, as it would before
        // any click of the user's: a click straight after would find it still queued.
        QCoreApplication::sendPostedEvents();
        // From here on the log and the events hold only what the test itself causes, so a test can
        // compare them whole.
        service.clearLog();
        events.clear();
    }

    // Opens the alert as a user would, by the row's button, and checks that the pane's own flag
    // and the window agree. The failures here are not fatal, so the alert is returned in either
    // case.
    PasswordAlert &openPasswordAlert()
    {
        pane->passwordRow()->button()->click();
        EXPECT_TRUE(pane->isChangingPassword());
        EXPECT_TRUE(pane->passwordAlert()->isVisible());
        return *pane->passwordAlert();
    }

    SignOutAlert &openSignOutAlert()
    {
        pane->accountRow()->button()->click();
        EXPECT_TRUE(pane->isConfirmingSignOut());
        EXPECT_TRUE(pane->signOutAlert()->isVisible());
        return *pane->signOutAlert();
    }

    // The passwords the service was asked to set, in order.
    std::vector<QString> passwordsSent() const
    {
        // Reads the log as it stands since it was last cleared. Requests to the same path with
        // another method are passed over, as they set no password.
        std::vector<QString> sent;
        for (const auto &request : service.requestsTo(QStringLiteral("/auth/v1/user")))
            if (request.method == "PUT")
                sent.push_back(bodyOf(request).value(QStringLiteral("password")).toString());
        return sent;
    }

    // Looks at both alerts even in tests that opened just one of them or none, so it relies on the
    // pane having both from the start and on closing an alert not deleting it.
    void expectAlertsClosed() const
    {
        EXPECT_FALSE(pane->isChangingPassword());
        EXPECT_FALSE(pane->passwordAlert()->isVisible());
        EXPECT_FALSE(pane->isConfirmingSignOut());
        EXPECT_FALSE(pane->signOutAlert()->isVisible());
    }

    void expectFieldsEmpty() const
    {
        EXPECT_EQ(pane->passwordAlert()->newPasswordField()->text(), QString());
        EXPECT_EQ(pane->passwordAlert()->confirmField()->text(), QString());
    }

    // Runs the event loop a few rounds, because handling one queued event may queue another. It is
    // for tests that expect nothing to happen and so have no condition to wait for.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    ManualClock uiClock;
    std::unique_ptr<AccountSettings> pane;
};

// --- the rows in each state of the gate ---

struct StateCase {
    // Also the last part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    // The functions are not members of the fixture, so they can use only what PaneTest makes
    // public; its using declarations are there for them.
    std::function<void(PaneTest &)> reach; // brings the gate into the state, the pane already up
    std::optional<QString> help;           // the account row's help line; none: no help line
    bool signOutEnabled;
    bool changeEnabled;
    std::function<void(PaneTest &)> end = {}; // lets go of what the state holds
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the bytes of the struct.
void PrintTo(const StateCase &c, std::ostream *out)
{
    *out << c.name;
}

// Each case runs on a fixture object of its own, so a state reached in one case cannot leak into
// the next.
class PaneStatesTest : public PaneTest, public ::testing::WithParamInterface<StateCase> {};

// Brings the gate into the case's state, compares both rows with it, then clicks both buttons to
// see that what is enabled also acts, and at the end lets the case release what it holds.
TEST_P(PaneStatesTest, TheRowsFollowTheGate)
{
    const StateCase &c = GetParam();
    c.reach(*this);
    // An ASSERT inside reach returns only from that function, so a fatal failure has to be looked
    // for here; otherwise the rows would be checked in a state that was never reached.
    if (HasFatalFailure())
        return;

    SettingsAction &account = *pane->accountRow();
    SettingsAction &password = *pane->passwordRow();
    EXPECT_EQ(account.title(), QStringLiteral("Signed in"));
    // The label is there in every state. With no help line to show it is hidden, not absent, and
    // its text is then left unchecked.
    ASSERT_NE(account.helpText(), nullptr);
    // isVisibleTo() asks whether the label would show if the pane did, so the answer depends on
    // the label and not on the window around it.
    EXPECT_EQ(account.helpText()->isVisibleTo(pane.get()), c.help.has_value());
    if (c.help) {
        EXPECT_EQ(account.helpText()->text(), *c.help);
    }
    EXPECT_EQ(account.role(), ActionRole::Destructive);
    EXPECT_TRUE(account.button()->isDestructive());
    EXPECT_EQ(account.button()->text(), QStringLiteral("Sign out"));
    EXPECT_EQ(account.isActionEnabled(), c.signOutEnabled);
    EXPECT_EQ(account.button()->isEnabled(), c.signOutEnabled);

    EXPECT_EQ(password.title(), QStringLiteral("Change password"));
    EXPECT_EQ(password.helpText()->text(), QStringLiteral("Set a new password for this account."));
    EXPECT_EQ(password.role(), ActionRole::None);
    EXPECT_FALSE(password.button()->isDestructive());
    EXPECT_EQ(password.button()->text(), QStringLiteral("Change"));
    EXPECT_EQ(password.isActionEnabled(), c.changeEnabled);
    EXPECT_EQ(password.button()->isEnabled(), c.changeEnabled);

    // An enabled button raises its alert; a disabled one raises nothing.
    account.button()->click();
    EXPECT_EQ(pane->isConfirmingSignOut(), c.signOutEnabled);
    EXPECT_EQ(pane->signOutAlert()->isVisible(), c.signOutEnabled);
    // The alert is closed before the other row is clicked, so that the password alert is opened on
    // a pane with no alert up.
    if (pane->isConfirmingSignOut())
        pane->signOutAlert()->cancelButton()->click();
    password.button()->click();
    EXPECT_EQ(pane->isChangingPassword(), c.changeEnabled);
    EXPECT_EQ(pane->passwordAlert()->isVisible(), c.changeEnabled);
    if (pane->isChangingPassword())
        pane->passwordAlert()->cancelButton()->click();
    expectAlertsClosed();

    if (c.end)
        c.end(*this);
}

// After the name and the function come the help line, whether "Sign out" is enabled and whether
// "Change" is. In the last case, for instance, true and false mean that a running step blocks
// another password change but not signing out.
const StateCase kStateCases[] = {
    {"AtLaunchBeforeTheCheckEnds", [](PaneTest &) {}, QStringLiteral("Checking…"), false, false},
    {"SignedOut", [](PaneTest &t) { t.startGate(); }, QStringLiteral("Not signed in"), false, false},
    {"SignedIn", [](PaneTest &t) { t.signIn(); }, kEmail, true, true},
    {"SignedInToAnAccountWhoseAddressIsNotKnown",
     [](PaneTest &t) {
         t.signIn();
         // The account stays signed in and only its address goes, so the help line is hidden while
         // both buttons stay enabled.
         t.gate->setAccountEmail({});
     },
     std::nullopt, true, true},
    {"SignedInWhileAnAccountStepRuns",
     [](PaneTest &t) {
         t.signIn();
         // Must come before changePassword(): the service then keeps the request unanswered, and
         // the step is still running while the test looks at the rows.
         t.service.hold("PUT", QStringLiteral("/auth/v1/user"));
         t.gate->changePassword(QStringLiteral("a brand new password"));
         // The request arrives some time after the call, so the case waits for it before it relies
         // on the step being under way.
         ASSERT_TRUE(t.service.waitUntilHeld());
         ASSERT_TRUE(t.gate->isWorking());
     },
     kEmail, true, false,
     [](PaneTest &t) {
         // Once the step ends, "Change" is enabled again.
         t.service.release();
         // Releasing only lets the answer go out. The gate ends its step when the answer arrives,
         // so this waits, for 60 seconds at most.
         ASSERT_TRUE(waitUntil([&] { return !t.gate->isWorking(); }, 60s));
         EXPECT_TRUE(t.pane->passwordRow()->isActionEnabled());
         EXPECT_TRUE(t.pane->accountRow()->isActionEnabled());
     }},
};

// The last argument names the tests after their cases, as in
// States/PaneStatesTest.TheRowsFollowTheGate/SignedOut, where an index would stand otherwise.
INSTANTIATE_TEST_SUITE_P(States, PaneStatesTest, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

// --- "Change" in the password alert ---

// "Crème brûlée 42", precomposed and as base letters with combining marks.
const QString kPrecomposed = QStringLiteral("Cr\u00E8me br\u00FBl\u00E9e 42");
// The three marks make this 18 code units against 15 above, so a plain == tells the two apart
// while sameText() finds them equal.
const QString kDecomposed = QStringLiteral("Cre\u0300me bru\u0302le\u0301e 42");

struct ChangeCase {
    const char *name;
    QString newPassword;
    QString confirm;
    std::optional<QString> sent; // the password the service is asked to set; none: nothing is sent
    QString notice;
    // Mint goes with a confirmation and danger with a problem, so a right text in the wrong tone
    // fails too.
    ui::ColorPair tone;
    std::vector<QString> events; // the analytics, which tell which of the gate's flows ran
};

const std::vector<QString> kChangeSucceeded{"password_reset_requested", "password_reset_completed"};
// There is no "password_reset_requested" here: texts that differ are reported without a change
// being started. The empty password below does have it, as its change starts and is then refused.
const std::vector<QString> kMismatchReported{"error_shown", "password_reset_failed"};

void PrintTo(const ChangeCase &c, std::ostream *out)
{
    *out << c.name;
}

class PasswordChangeTest : public PaneTest, public ::testing::WithParamInterface<ChangeCase> {};

// Takes the whole way from the row's button through the alert and the gate to the service and back
// to the notice, and compares what was sent, what the service holds afterwards and what the pane
// tells.
TEST_P(PasswordChangeTest, ChangeSendsTheNewPasswordOnlyWhenBothTextsAreTheSame)
{
    const ChangeCase &c = GetParam();
    signIn();
    PasswordAlert &alert = openPasswordAlert();
    alert.newPasswordField()->setText(c.newPassword);
    alert.confirmField()->setText(c.confirm);
    alert.changeButton()->click();

    // Checked before any waiting: the alert empties and closes within the click, whatever becomes
    // of the change later.
    expectAlertsClosed();
    expectFieldsEmpty();
    // An idle gate alone would not do, as the outcome must also have reached the notice before its
    // text and tone are read.
    ASSERT_TRUE(waitUntil([&] { return !gate->isWorking() && pane->notice()->isVisibleTo(pane.get()); }, 60s));
    // QString's == compares code units, so this also shows that the password goes out as typed and
    // is not normalised: with kDecomposed in the first field, kDecomposed is what must be sent.
    EXPECT_EQ(passwordsSent(), c.sent ? std::vector<QString>{*c.sent} : std::vector<QString>{});
    // With nothing sent, value_or() falls back to kPassword, so the old password must still be the
    // valid one.
    EXPECT_EQ(service.passwordOf(kEmail), c.sent.value_or(kPassword));
    EXPECT_EQ(pane->notice()->text(), c.notice);
    EXPECT_EQ(pane->notice()->tone(), c.tone);
    EXPECT_EQ(events.names(), c.events);
    EXPECT_EQ(gate->state(), State::signedIn);
    EXPECT_TRUE(pane->passwordRow()->isActionEnabled());

    // The alert opens empty the next time.
    openPasswordAlert();
    expectFieldsEmpty();
}

// The lists and accented texts used here are copied in when the table is initialised. Within one
// file that happens from top to bottom, so their definitions must stay above it.
const ChangeCase kChangeCases[] = {
    {"TheSameText", QStringLiteral("a brand new password"), QStringLiteral("a brand new password"),
     QStringLiteral("a brand new password"), kChanged, ui::Palette::mint, kChangeSucceeded},
    {"PrecomposedAndCombiningAccents", kPrecomposed, kDecomposed, kPrecomposed, kChanged, ui::Palette::mint,
     kChangeSucceeded},
    {"CombiningAndPrecomposedAccents", kDecomposed, kPrecomposed, kDecomposed, kChanged, ui::Palette::mint,
     kChangeSucceeded},
    {"TwoDifferentTexts", QStringLiteral("first password 1"), QStringLiteral("second password 2"), std::nullopt,
     kMismatch, ui::Palette::danger, kMismatchReported},
    {"TextsThatDifferInCase", QStringLiteral("Password 1234"), QStringLiteral("password 1234"), std::nullopt, kMismatch,
     ui::Palette::danger, kMismatchReported},
    {"TextsThatDifferInATrailingSpace", QStringLiteral("password 1234 "), QStringLiteral("password 1234"), std::nullopt,
     kMismatch, ui::Palette::danger, kMismatchReported},
    // Equal, so the gate's change runs; the client refuses the empty password before sending.
    {"BothEmpty",
     QString(),
     QString(),
     std::nullopt,
     kMalformed,
     ui::Palette::danger,
     {"password_reset_requested", "error_shown", "password_reset_failed"}},
};

INSTANTIATE_TEST_SUITE_P(Texts, PasswordChangeTest, ::testing::ValuesIn(kChangeCases),
                         [](const ::testing::TestParamInfo<ChangeCase> &info) { return std::string(info.param.name); });

// --- the alerts' own texts, the cancels and the sign-out ---

TEST_F(PaneTest, TheAlertsSayWhatTheyAsk)
{
    signIn();
    PasswordAlert &password = openPasswordAlert();
    EXPECT_EQ(password.heading(), QStringLiteral("Change password"));
    EXPECT_EQ(password.message(), QStringLiteral("At least 8 characters. You stay signed in on this computer; anywhere "
                                                 "else signs in again."));
    // Runs the same two checks on both fields, each paired with the placeholder it should show.
    for (const auto &[field, placeholder] : {std::pair{password.newPasswordField(), QStringLiteral("New password")},
                                             std::pair{password.confirmField(), QStringLiteral("Confirm")}}) {
        EXPECT_EQ(field->lineEdit()->placeholderText(), placeholder);
        EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    }
    EXPECT_EQ(password.cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(password.changeButton()->text(), QStringLiteral("Change"));
    EXPECT_TRUE(password.changeButton()->isDefault());
    // The texts' fixed 340 and two margins of 20 make the 380 expected here; fields or buttons
    // that needed more room would widen the alert and fail this.
    EXPECT_EQ(password.width(), PaneAlert::kWidth);
    password.cancelButton()->click();

    SignOutAlert &signOut = openSignOutAlert();
    EXPECT_EQ(signOut.heading(), QStringLiteral("Sign out of RAVLO?"));
    EXPECT_EQ(signOut.message(), QStringLiteral("Nothing on this computer is deleted."));
    EXPECT_EQ(signOut.cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(signOut.signOutButton()->text(), QStringLiteral("Sign out"));
    EXPECT_TRUE(signOut.cancelButton()->isDefault());
    // SetUp() made the appearance light, and false resolves the token for it. The next line shows
    // that the danger colour stays on the destructive button and does not spread to "Cancel".
    EXPECT_EQ(signOut.signOutButton()->palette().color(QPalette::ButtonText), ui::Palette::danger.resolve(false));
    EXPECT_EQ(signOut.cancelButton()->palette().color(QPalette::ButtonText), ui::Palette::ink.resolve(false));
    signOut.cancelButton()->click();
}

struct CancelCase {
    // Used as a trace message and not as a test's name, so it may hold spaces and punctuation.
    const char *name;
    std::function<void(PaneTest &)> openAndCancel;
};

// Runs the cases one after another on the same signed-in pane, so each also starts from what the
// cancel before it left behind.
TEST_F(PaneTest, EveryCancelClosesItsAlertAndChangesNothing)
{
    // Two equal texts of 15 characters, which "Change" would accept: a cancel wrongly taken for it
    // would send a request and show up in the checks below.
    const auto fill = [](PasswordAlert &alert) {
        alert.newPasswordField()->setText(QStringLiteral("something new 1"));
        alert.confirmField()->setText(QStringLiteral("something new 1"));
    };
    const CancelCase cases[] = {
        {"the password alert's Cancel",
         [&](PaneTest &t) {
             PasswordAlert &alert = t.openPasswordAlert();
             fill(alert);
             alert.cancelButton()->click();
         }},
        {"Escape in the password alert",
         [&](PaneTest &t) {
             PasswordAlert &alert = t.openPasswordAlert();
             fill(alert);
             // The key press goes straight to the alert and is handled before sendEvent() returns;
             // QDialog answers Escape by calling reject().
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&alert, &escape);
         }},
        {"the sign-out alert's Cancel", [](PaneTest &t) { t.openSignOutAlert().cancelButton()->click(); }},
        {"Escape in the sign-out alert",
         [](PaneTest &t) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&t.openSignOutAlert(), &escape);
         }},
    };
    signIn();
    for (const CancelCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.openAndCancel(*this);
        // Gives anything a cancel may have queued the chance to run, as the checks below are that
        // nothing happened.
        settle();
        expectAlertsClosed();
        expectFieldsEmpty();
        EXPECT_EQ(gate->state(), State::signedIn);
        EXPECT_EQ(gate->accountEmail(), kEmail);
        EXPECT_EQ(gate->problem(), QString());
        EXPECT_FALSE(pane->notice()->isVisibleTo(pane.get()));
        EXPECT_EQ(pane->accountRow()->helpText()->text(), kEmail);
        // The log is not cleared between the cases, so this holds for the cancels so far taken
        // together; the same goes for the events.
        EXPECT_TRUE(service.requests().empty());
        EXPECT_TRUE(events.events.empty());
    }
    // The password alert opens empty again.
    openPasswordAlert();
    expectFieldsEmpty();
}

// Follows the sign-out from the alert to the gate's new state, then checks what the service and
// the analytics saw and how the rows end up.
TEST_F(PaneTest, AConfirmedSignOutLeavesTheGateSignedOut)
{
    signIn();
    openSignOutAlert().signOutButton()->click();
    // The alert closes within the click; the gate's state is waited for separately below.
    expectAlertsClosed();
    ASSERT_TRUE(waitUntil([&] { return gate->state() == State::signedOut; }, 60s));

    EXPECT_EQ(gate->accountEmail(), QString());
    // Exactly one request, so a single click does not sign out twice.
    EXPECT_EQ(service.requestsTo(QStringLiteral("/auth/v1/logout")).size(), 1u);
    EXPECT_EQ(events.names(), std::vector<QString>{QStringLiteral("signed_out")});
    // The title is a fixed label and stays as it is; the help line under it tells the state.
    EXPECT_EQ(pane->accountRow()->title(), QStringLiteral("Signed in"));
    EXPECT_EQ(pane->accountRow()->helpText()->text(), QStringLiteral("Not signed in"));
    EXPECT_FALSE(pane->accountRow()->isActionEnabled());
    EXPECT_FALSE(pane->passwordRow()->isActionEnabled());
}

// --- the notice ---

TEST_F(PaneTest, TheNoticeShowsTheNewerOutcomeAsPlainText)
{
    signIn();
    EXPECT_FALSE(pane->notice()->isVisibleTo(pane.get())) << "nothing to tell yet";

    // Tags and an entity that rich text would swallow or turn into other characters; read as plain
    // text, the string must come back unchanged.
    const QString marked = QStringLiteral("<b>Refused</b> &amp; <i>not</i> shown as markup");
    gate->setProblem(marked);
    // No waiting here: the notice follows setProblem() at once, without the event loop.
    EXPECT_TRUE(pane->notice()->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->notice()->text(), marked);
    EXPECT_EQ(pane->notice()->tone(), ui::Palette::danger);
    gate->setProblem({});
    // There is no confirmation yet either, so with the problem gone nothing is left to show.
    EXPECT_FALSE(pane->notice()->isVisibleTo(pane.get()));

    // A change clears the problem as it starts and ends in the confirmation.
    gate->setProblem(marked);
    PasswordAlert &alert = openPasswordAlert();
    alert.newPasswordField()->setText(QStringLiteral("a brand new password"));
    alert.confirmField()->setText(QStringLiteral("a brand new password"));
    alert.changeButton()->click();
    // Waits for the confirmation itself, since the notice was already visible with the old problem
    // when the change began.
    ASSERT_TRUE(waitUntil([&] { return !gate->confirmation().isEmpty(); }, 60s));
    EXPECT_EQ(pane->notice()->text(), kChanged);
    EXPECT_EQ(pane->notice()->tone(), ui::Palette::mint);

    // A later mismatch stands beside the confirmation, and is the one shown until it is cleared.
    openPasswordAlert();
    // Uses the reference from the first opening again, which relies on the pane keeping one
    // password alert and not making a new one each time.
    alert.newPasswordField()->setText(QStringLiteral("one"));
    alert.confirmField()->setText(QStringLiteral("two"));
    alert.changeButton()->click();
    // "one" and "two" are also too short, yet the mismatch is what is told: the texts are compared
    // before the length matters, and the report comes within the click.
    EXPECT_EQ(pane->notice()->text(), kMismatch);
    EXPECT_EQ(pane->notice()->tone(), ui::Palette::danger);
    gate->setProblem({});
    // Clearing the problem uncovers the earlier confirmation, which was kept behind it all the
    // while.
    EXPECT_EQ(pane->notice()->text(), kChanged);
    EXPECT_EQ(pane->notice()->tone(), ui::Palette::mint);
    EXPECT_TRUE(pane->notice()->isVisibleTo(pane.get()));
}

} // namespace
} // namespace ravlo::settings
