/*
 * Runs the account gate against the local account service and checks the sentence it shows, the
 * trace line and telemetry events it writes, and the state it ends in. Failing flows stand in one
 * table that expectFailure runs row by row; the other tests follow successful flows, the pending
 * reset, browser sign-ins, the provider list, the launch check and the enterprise feed. Gate calls
 * that return a future are finished with await, while work that goes on without one is watched
 * with waitUntil. Events gather in one list, so a test clears it before the step it wants to
 * examine.
 */
#include "GateFixture.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <functional>

namespace ravlo::account::testing {
namespace {

using State = AccountState::State;
using Event = GateTelemetry::Event;

const QString kEmail = QStringLiteral("ada@example.com");
// Its 13 characters lie within the 8 to 72 that sign-up asks for, so the same password serves for
// sign-ups too.
const QString kPassword = QStringLiteral("correct horse");
// Holds a JSON array of provider names, such as ["google"]. A gate reads it for the providers it
// offers, and loadProviders writes it after a usable answer from the service.
const QString kProvidersKey = QStringLiteral("ai.corvanel.app.enabled_providers");
// A flag that reads true once a sign-in has succeeded.
const QString kSignedInBeforeKey = QStringLiteral("ai.corvanel.signedInBefore");

// Naming the pair type in the parameter lets callers write nested braces, with the literals
// converted to the key and value types.
TelemetryProperties props(std::initializer_list<std::pair<const QString, TelemetryValue>> entries)
{
    return TelemetryProperties(entries);
}

// Builds an event whose one property is the provider, so it also serves for endings such as
// sign_in_succeeded and sign_in_cancelled. "password" stands for the flows with an email address
// and a password.
Event started(const QString &flow, const QString &provider = QStringLiteral("password"))
{
    return {flow, props({{"provider", provider}})};
}

// The source is the flow the error belongs to, such as "sign_in". The kind can be coarser than the
// one in the trace line: a 503 is traced as server_503 and sent as server_error.
Event shown(const QString &source, const QString &kind)
{
    return {QStringLiteral("error_shown"), props({{"source", source}, {"error_kind", kind}})};
}

// nullopt leaves the provider property out altogether, as the password reset events need.
// Comparison is exact, so an empty provider would not match.
Event failed(const QString &event, const QString &kind, std::optional<QString> provider = QStringLiteral("password"))
{
    TelemetryProperties properties{{QStringLiteral("error_kind"), kind}};
    if (provider)
        properties[QStringLiteral("provider")] = *provider;
    return {event, properties};
}

// Adds the table runner and two short forms of the gate's calls that wait for their result. The
// provider tests derive from it as well.
class AccountGateTest : public GateTest {
protected:
    // A failed step of one flow, from a gate that is signed in or not.
    struct FailureCase {
        const char *name;
        // Password changes need a session, so their rows set this; the sign-in and sign-up rows
        // begin without one.
        bool signedInFirst;
        // May be left empty. It runs after the optional sign-in, so a reply scripted here is not
        // used up by the set-up.
        std::function<void()> prepare;
        // Must finish its flow before it returns, since the checks follow at once; the rows do so
        // by awaiting the future.
        std::function<void()> run;
        QString problem;
        QString traced; // the refusal's trace line
        // The complete list in order, so one event too many fails the row as much as a missing
        // one.
        std::vector<Event> events;
    };

    void expectFailure(const FailureCase &c)
    {
        SCOPED_TRACE(c.name);
        // A new gate starts without the sentence of the row before. The service stays the same for
        // all rows and keeps its users; just its log is cleared.
        gate = makeGate();
        service.clearLog();
        if (c.signedInFirst)
            signInThroughGate(kEmail, kPassword);
        // Cleared after the sign-in, so that the events and trace lines of the set-up do not count
        // for the row.
        events.clear();
        // Several rows expect the same line, such as "flow: refused kind=malformed
        // in=password_reset", so a line left by an earlier row would let a later one pass wrongly.
        QFile::remove(Trace::path());
        // Read after the sign-in, so a failed password change must leave the gate signed in.
        const State before = gate->state();
        // Calling an empty std::function throws, and rows that need no scripted reply leave this
        // one empty.
        if (c.prepare)
            c.prepare();
        c.run();
        EXPECT_EQ(gate->problem(), c.problem);
        // Other lines may stand beside the expected one, so this looks for it and prints the whole
        // trace when it is absent.
        EXPECT_TRUE(traceLines().contains(c.traced)) << traceText().toStdString();
        EXPECT_EQ(events.events, c.events);
        EXPECT_FALSE(gate->isWorking());
        EXPECT_EQ(gate->state(), before);
        EXPECT_TRUE(gate->confirmation().isEmpty());
    }

    // The future carries no result, so callers judge the outcome by the gate's state and problem.
    void signInAs(const QString &password) { await(gate->signIn(kEmail, password)); }
    // True also when the address still has to be confirmed, so it does not by itself mean signed
    // in.
    bool signUp(const QString &email, const QString &password) { return await(gate->signUp(email, password)); }
};

TEST_F(AccountGateTest, EachFailureShowsItsSentenceTracesItsKindAndSendsOnlyItsEvents)
{
    // With this user in place a sign-in with kPassword would succeed, so the scripted replies are
    // what makes those rows fail.
    service.addUser(kEmail, kPassword);
    // Shown for a sign-in answered 404 and for unknown codes, the latter in the sign-up and reset
    // flows too.
    const QString fallback = QStringLiteral("Couldn't sign in. Check your connection and try again.");
    const QString token = QStringLiteral("/auth/v1/token");
    // The gate reads a 401 to a sign-up as a taken address and not as a server error, as the row
    // for it expects.
    const QString signup = QStringLiteral("/auth/v1/signup");
    const QString recover = QStringLiteral("/auth/v1/recover");
    const QString verify = QStringLiteral("/auth/v1/verify");
    const QString user = QStringLiteral("/auth/v1/user");
    // A code the gate has no sentence for. It is expected as auth_unknown in trace and events, so
    // the raw code appears in neither expectation.
    const QString unknownCode = QStringLiteral("a_code_nobody_wrote_down");

    // Rows differ in what they send. For a sign-in, an empty password and the answers 503 and 429
    // give the start and error_shown but no sign_in_failed, while a 404 or a refusal by code gives
    // all three. The trace can be finer than the event: 503 and 429 are traced as server_503 and
    // rate_limited, yet both are sent as server_error. Completing a reset by code sends no
    // password_reset_requested, whereas a password change does.
    const std::vector<FailureCase> cases{
        {"a wrong password", false, {}, [&] { signInAs(QStringLiteral("wrong one")); },
         QStringLiteral("That email and password didn't match an account."),
         QStringLiteral("flow: refused kind=invalid_credentials in=sign_in"),
         {started("sign_in_started"), shown("sign_in", "invalid_credentials"),
          failed("sign_in_failed", "invalid_credentials")}},
        {"an empty password, refused before sending", false, {}, [&] { signInAs(QString()); },
         QStringLiteral("Enter an email address and a password."), QStringLiteral("flow: refused kind=malformed in=sign_in"),
         {started("sign_in_started"), shown("sign_in", "malformed")}},
        {"a sign-in answered 503", false, [&] { scriptReply("POST", token, 503); }, [&] { signInAs(kPassword); },
         QStringLiteral("RAVLO's sign-in isn't answering right now. Try again in a minute."),
         QStringLiteral("flow: refused kind=server_503 in=sign_in"),
         {started("sign_in_started"), shown("sign_in", "server_error")}},
        {"a sign-in answered 429", false, [&] { scriptReply("POST", token, 429); }, [&] { signInAs(kPassword); },
         QStringLiteral("Too many attempts. Wait a minute, then try again."),
         QStringLiteral("flow: refused kind=rate_limited in=sign_in"),
         {started("sign_in_started"), shown("sign_in", "server_error")}},
        {"a sign-in answered 404", false, [&] { scriptReply("POST", token, 404); }, [&] { signInAs(kPassword); },
         fallback, QStringLiteral("flow: refused kind=server_error in=sign_in"),
         {started("sign_in_started"), shown("sign_in", "server_error"), failed("sign_in_failed", "server_error")}},
        {"a sign-in refused with an unknown code", false, [&] { scriptRefusal("POST", token, unknownCode); },
         [&] { signInAs(kPassword); }, fallback, QStringLiteral("flow: refused kind=auth_unknown in=sign_in"),
         {started("sign_in_started"), shown("sign_in", "auth_unknown"), failed("sign_in_failed", "auth_unknown")}},
        {"a sign-in refused with a known code", false, [&] { scriptRefusal("POST", token, "email_not_confirmed"); },
         [&] { signInAs(kPassword); },
         QStringLiteral("Confirm your email address first. Open the link we sent you, then sign in. No email? "
                        "Create the account again for a new one."),
         QStringLiteral("flow: refused kind=email_not_confirmed in=sign_in"),
         {started("sign_in_started"), shown("sign_in", "email_not_confirmed"),
          failed("sign_in_failed", "email_not_confirmed")}},
        {"a sign-up answered 401", false, [&] { scriptReply("POST", signup, 401); },
         [&] { EXPECT_FALSE(signUp(QStringLiteral("new@example.com"), kPassword)); },
         QStringLiteral("There is already an account with that email. Sign in instead."),
         QStringLiteral("flow: refused kind=user_already_exists in=sign_up"),
         {started("sign_up_started"), shown("sign_up", "user_already_exists"),
          failed("sign_up_failed", "user_already_exists")}},
        {"a sign-up refused with an unknown code", false, [&] { scriptRefusal("POST", signup, unknownCode, 422); },
         [&] { EXPECT_FALSE(signUp(QStringLiteral("new@example.com"), kPassword)); }, fallback,
         QStringLiteral("flow: refused kind=auth_unknown in=sign_up"),
         {started("sign_up_started"), shown("sign_up", "auth_unknown"), failed("sign_up_failed", "auth_unknown")}},
        {"a sign-up with a short password", false, {},
         [&] { EXPECT_FALSE(signUp(QStringLiteral("new@example.com"), QStringLiteral("short"))); },
         QStringLiteral("Use a real email address and a password of 8 to 72 characters."),
         QStringLiteral("flow: refused kind=malformed in=sign_up"),
         {started("sign_up_started"), shown("sign_up", "malformed"), failed("sign_up_failed", "malformed")}},
        {"a reset code asked for no address", false, {}, [&] { await(gate->requestPasswordReset(QStringLiteral(" "))); },
         QStringLiteral("Enter the email address you signed up with."),
         QStringLiteral("flow: refused kind=malformed in=password_reset"),
         {{QStringLiteral("password_reset_requested"), {}}, shown("password_reset", "malformed"),
          failed("password_reset_failed", "malformed", std::nullopt)}},
        {"a reset code refused with an unknown code", false, [&] { scriptRefusal("POST", recover, unknownCode); },
         [&] { await(gate->requestPasswordReset(kEmail)); }, fallback,
         QStringLiteral("flow: refused kind=auth_unknown in=password_reset"),
         {{QStringLiteral("password_reset_requested"), {}}, shown("password_reset", "auth_unknown"),
          failed("password_reset_failed", "auth_unknown", std::nullopt)}},
        {"a new password with no code", false, {},
         [&] { EXPECT_FALSE(await(gate->completePasswordReset(kEmail, QString(), QStringLiteral("a new password")))); },
         QStringLiteral("Enter the code from the email and a new password of 8 to 72 characters."),
         QStringLiteral("flow: refused kind=malformed in=password_reset"),
         {shown("password_reset", "malformed"), failed("password_reset_failed", "malformed", std::nullopt)}},
        {"a new password refused with an unknown code", false, [&] { scriptRefusal("POST", verify, unknownCode); },
         [&] {
             // The code and the password are well formed, so the gate sends them on and the
             // scripted refusal is what fails the step.
             EXPECT_FALSE(await(gate->completePasswordReset(kEmail, QStringLiteral("123456"),
                                                            QStringLiteral("a new password"))));
         },
         fallback, QStringLiteral("flow: refused kind=auth_unknown in=password_reset"),
         {shown("password_reset", "auth_unknown"), failed("password_reset_failed", "auth_unknown", std::nullopt)}},
        {"a password change to an empty password", true, {},
         [&] { EXPECT_FALSE(await(gate->changePassword(QString()))); },
         QStringLiteral("Use a password of 8 to 72 characters."),
         QStringLiteral("flow: refused kind=malformed in=password_reset"),
         {{QStringLiteral("password_reset_requested"), {}}, shown("password_reset", "malformed"),
          failed("password_reset_failed", "malformed", std::nullopt)}},
        {"a password change refused with an unknown code", true, [&] { scriptRefusal("PUT", user, unknownCode, 422); },
         [&] { EXPECT_FALSE(await(gate->changePassword(QStringLiteral("a new password")))); }, fallback,
         QStringLiteral("flow: refused kind=auth_unknown in=password_reset"),
         {{QStringLiteral("password_reset_requested"), {}}, shown("password_reset", "auth_unknown"),
          failed("password_reset_failed", "auth_unknown", std::nullopt)}},
        {"a password change answered 500", true, [&] { scriptReply("PUT", user, 500); },
         [&] { EXPECT_FALSE(await(gate->changePassword(QStringLiteral("a new password")))); },
         QStringLiteral("Couldn't change the password. Check your connection and try again."),
         QStringLiteral("flow: refused kind=server_error in=password_reset"),
         {{QStringLiteral("password_reset_requested"), {}}, shown("password_reset", "server_error"),
          failed("password_reset_failed", "server_error", std::nullopt)}},
        {"two new passwords that differ", true, {}, [&] { gate->reportMismatchedPassword(); },
         QStringLiteral("Those two passwords don't match. Try again."),
         QStringLiteral("flow: refused kind=malformed in=password_reset"),
         {shown("password_reset", "malformed"), failed("password_reset_failed", "malformed", std::nullopt)}},
    };
    // The row with two differing passwords must stay last: expectFailure clears the service's log
    // at its start, so the check after the loop sees the requests of the last row alone.
    for (const FailureCase &c : cases)
        expectFailure(c);
    // The mismatch sent nothing to the service.
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/auth/v1/user")).empty());
}

TEST_F(AccountGateTest, SuccessfulFlowsSignInIdentifyTheUserAndNameTheAddress)
{
    const QString id = service.addUser(kEmail, kPassword);
    // Attached before the sign-in so that no change is missed. The test asks for more than zero
    // signals, as their exact number is not part of the contract.
    QSignalSpy changes(gate.get(), &AccountState::changed);
    signInAs(kPassword);
    EXPECT_EQ(gate->state(), State::signedIn);
    EXPECT_EQ(gate->accountEmail(), kEmail);
    EXPECT_TRUE(gate->problem().isEmpty());
    EXPECT_FALSE(gate->isWorking());
    EXPECT_EQ(events.events, (std::vector<Event>{started("sign_in_started"), started("sign_in_succeeded")}));
    // The identity is the service's id for the user, not the email address.
    EXPECT_EQ(events.identities, std::vector<QString>{id});
    EXPECT_TRUE(traceLines().contains("flow: password sign-in requested"));
    EXPECT_TRUE(preferences->boolValue(kSignedInBeforeKey));
    EXPECT_GT(changes.count(), 0);

    // Empties the recorded identities as well as the events, which is why the sign-out below
    // leaves a single entry in each list.
    events.clear();
    await(gate->signOut());
    EXPECT_EQ(gate->state(), State::signedOut);
    EXPECT_TRUE(gate->accountEmail().isEmpty());
    EXPECT_EQ(events.events, (std::vector<Event>{{QStringLiteral("signed_out"), {}}}));
    // Signing out passes on an empty identity in place of the user's id.
    EXPECT_EQ(events.identities, std::vector<QString>{QString()});

    // A sign-up that opens a session at once.
    events.clear();
    // Starts from signed out. The service's default needs no confirmation, so the reply to the
    // sign-up already carries a session.
    EXPECT_TRUE(signUp(QStringLiteral("new@example.com"), kPassword));
    EXPECT_EQ(gate->state(), State::signedIn);
    EXPECT_EQ(gate->accountEmail(), QStringLiteral("new@example.com"));
    EXPECT_EQ(events.names(), (std::vector<QString>{"sign_up_started", "sign_up_succeeded"}));
}

TEST_F(AccountGateTest, ASignUpThatNeedsConfirmationWaitsUntilTheNextAttempt)
{
    // Has to be set before the sign-up, as it decides what that reply contains.
    service.setSignUpNeedsConfirmation(true);
    // The result is true because the request was accepted, although no session came with it.
    EXPECT_TRUE(signUp(QStringLiteral("new@example.com"), kPassword));
    EXPECT_TRUE(gate->awaitingConfirmation());
    // Without a session the gate is neither signed in nor signed out, and no problem is shown,
    // since waiting for the confirmation is no failure.
    EXPECT_EQ(gate->state(), State::checking);
    EXPECT_TRUE(gate->problem().isEmpty());
    // Neither a success nor a failure is sent; the flow ends with an event of its own.
    EXPECT_EQ(events.events,
              (std::vector<Event>{started("sign_up_started"), started("sign_up_needs_confirmation")}));
    EXPECT_TRUE(traceLines().contains("flow: sign-up needs the address confirmed"));

    // The next sign-in clears it at its start, whatever it gives.
    QFuture<void> next = gate->signIn(QStringLiteral("new@example.com"), QStringLiteral("wrong one"));
    // Read before the future is awaited: the clearing happens while signIn is being called. The
    // wrong password makes sure that a success is not what cleared it.
    EXPECT_FALSE(gate->awaitingConfirmation());
    // Lets the flow finish before the fixture it uses is torn down.
    await(next);
}

TEST_F(AccountGateTest, APasswordChangeConfirmsAndTheNextChangeClearsTheConfirmationFirst)
{
    signInThroughGate(kEmail, kPassword);
    EXPECT_TRUE(await(gate->changePassword(QStringLiteral("a new password"))));
    EXPECT_EQ(gate->confirmation(),
              QStringLiteral("Password changed. Anywhere else you were signed in will ask you to sign in again."));
    EXPECT_EQ(service.passwordOf(kEmail), QStringLiteral("a new password"));
    // A password change sends the same event names as a reset by code, here without a provider in
    // either flow.
    EXPECT_EQ(events.names(), (std::vector<QString>{"password_reset_requested", "password_reset_completed"}));
    EXPECT_EQ(gate->state(), State::signedIn);

    // Five characters are fewer than the eight required, so the change is refused.
    QFuture<bool> short_ = gate->changePassword(QStringLiteral("short"));
    // Read before the await, so the old confirmation goes as the new change begins and cannot
    // stand beside its refusal.
    EXPECT_TRUE(gate->confirmation().isEmpty());
    EXPECT_FALSE(await(short_));
    EXPECT_TRUE(gate->confirmation().isEmpty());
}

TEST_F(AccountGateTest, AResetStaysPendingForAnHourAndEndsWithTheNewPassword)
{
    service.addUser(kEmail, kPassword);
    // The spaces in front and the line break behind are trimmed, as resetEmail gives the plain
    // address below.
    await(gate->requestPasswordReset(QStringLiteral("  ") + kEmail + QStringLiteral("\n")));
    EXPECT_TRUE(gate->awaitingCode());
    EXPECT_EQ(gate->resetEmail(), kEmail);
    EXPECT_TRUE(gate->resetPending());
    EXPECT_EQ(events.names(), std::vector<QString>{"password_reset_requested"});
    // Moves the test's clock and waits for nothing. At 59 minutes the reset is pending, and one
    // minute more makes 60, at which it no longer is: the limit itself is already too late.
    clock.advance(59min);
    EXPECT_TRUE(gate->resetPending());
    clock.advance(1min);
    EXPECT_FALSE(gate->resetPending());
    // The two answers part ways here: the hour has run out, but the gate still waits for a code.
    EXPECT_TRUE(gate->awaitingCode());

    // A second request restarts the hour; the code then signs in with the new password.
    await(gate->requestPasswordReset(kEmail));
    EXPECT_TRUE(gate->resetPending());
    // Drops the events of both requests, so the check at the end sees those of the completion
    // alone.
    events.clear();
    // Read after the second request, so it is the code which that request produced.
    const QString code = service.recoveryCodeFor(kEmail);
    // Success both sets the password and opens a session, so no separate sign-in follows.
    EXPECT_TRUE(await(gate->completePasswordReset(kEmail, code, QStringLiteral("a new password"))));
    EXPECT_EQ(gate->state(), State::signedIn);
    EXPECT_FALSE(gate->awaitingCode());
    EXPECT_TRUE(gate->resetEmail().isEmpty());
    EXPECT_FALSE(gate->resetPending());
    EXPECT_EQ(service.passwordOf(kEmail), QStringLiteral("a new password"));
    EXPECT_EQ(events.names(), std::vector<QString>{"password_reset_completed"});
}

TEST_F(AccountGateTest, EveryEntryIntoSignedInAndEverySignOutForgetsThePendingReset)
{
    service.addUser(kEmail, kPassword);
    await(gate->requestPasswordReset(kEmail));
    ASSERT_TRUE(gate->resetPending());
    // The user signs in with the old password and not with the code, and the pending reset is
    // dropped all the same.
    signInAs(kPassword);
    EXPECT_FALSE(gate->awaitingCode());
    EXPECT_TRUE(gate->resetEmail().isEmpty());
    EXPECT_TRUE(preferences->boolValue(kSignedInBeforeKey));

    // Asked while signed in, so the sign-out that follows is what has to forget it.
    await(gate->requestPasswordReset(kEmail));
    ASSERT_TRUE(gate->resetPending());
    await(gate->signOut());
    EXPECT_FALSE(gate->awaitingCode());
    EXPECT_FALSE(gate->resetPending());

    // Signed out already: the client is still asked and "signed_out" still sent.
    events.clear();
    await(gate->signOut());
    EXPECT_EQ(gate->state(), State::signedOut);
    EXPECT_EQ(events.names(), std::vector<QString>{"signed_out"});
}

// For sign-ins that go through the browser, where a test must know that the gate is waiting before
// it cancels or moves the clock.
class ProviderGateTest : public AccountGateTest {
protected:
    // Waits for the browser to be asked to open its `count`th address.
    void browserOpened(qsizetype count)
    {
        // Needs both signs, the address opened and the presenter waiting, so that what follows
        // meets a wait already under way. The count runs over the whole test: the second sign-in
        // waits for 2.
        ASSERT_TRUE(
            waitUntil([&] { return openedWithXdgOpen(launcher).size() == count && presenter.isWaiting(); }, 60s));
    }
};

TEST_F(ProviderGateTest, ACancelledBrowserSignInShowsNothingAndATimedOutOneNamesItsButton)
{
    // Not awaited yet, as nothing here finishes the browser's part; the cancel below ends it.
    QFuture<void> cancelled = gate->signIn(Provider::google);
    EXPECT_TRUE(gate->isWorking());
    browserOpened(1);
    gate->cancelProviderSignIn();
    await(cancelled);
    EXPECT_TRUE(gate->problem().isEmpty());
    EXPECT_FALSE(gate->isWorking());
    // A cancel is no error: it has an event of its own, with neither error_shown nor
    // sign_in_failed.
    EXPECT_EQ(events.events, (std::vector<Event>{started("sign_in_started", "google"),
                                                 started("sign_in_cancelled", "google")}));
    EXPECT_TRUE(traceLines().contains("flow: provider sign-in was cancelled"));

    events.clear();
    QFuture<void> late = gate->signIn(Provider::google);
    browserOpened(2);
    // Reaches the browser limit at once by moving the clock, after browserOpened has shown that
    // the wait has begun.
    clock.advance(SupabaseSession::kBrowserLimit);
    await(late);
    EXPECT_EQ(gate->problem(), QStringLiteral("Continue with Google didn't finish. Try again, and if the browser "
                                              "window is still open, close it first."));
    // Unlike the cancel, the timeout is shown and reported as a failure, with the provider in the
    // last event.
    EXPECT_EQ(events.events, (std::vector<Event>{started("sign_in_started", "google"), shown("sign_in", "oauth_timeout"),
                                                 failed("sign_in_failed", "oauth_timeout", "google")}));
    EXPECT_EQ(gate->state(), State::checking);
}

TEST_F(AccountGateTest, ProvidersComeFromThePreferenceInItsOrderOrAreAllOffered)
{
    using enum Provider;
    // A known name is taken as often and in the order it is stored, and unknown strings are
    // skipped: google, github, google gives google twice. When nothing known remains, both
    // providers are offered, apple first. An entry that is not a string rejects the whole list, so
    // google and 3 gives both and not google alone.
    const struct {
        const char *name;
        std::optional<QJsonValue> stored;
        std::vector<Provider> providers;
    } cases[]{
        {"google alone", QJsonArray{"google"}, {google}},
        {"the stored order", QJsonArray{"google", "apple"}, {google, apple}},
        {"duplicates kept, unknown names skipped", QJsonArray{"google", "github", "google"}, {google, google}},
        {"no known name", QJsonArray{"github"}, {apple, google}},
        {"an empty list", QJsonArray{}, {apple, google}},
        {"a list holding a number", QJsonArray{"google", 3}, {apple, google}},
        {"not a list", QJsonValue("google"), {apple, google}},
        {"no key", std::nullopt, {apple, google}},
    };
    // Rows share one preference store, so the row without a key has to remove what the row before
    // it stored.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            preferences->setValue(kProvidersKey, *c.stored);
        else
            preferences->remove(kProvidersKey);
        // A new gate for each row, so that it meets the stored value afresh.
        EXPECT_EQ(makeGate()->providers(), c.providers);
    }
}

TEST_F(AccountGateTest, TheServiceIsAskedForItsProvidersOncePerRunAndAnEmptyAnswerChangesNothing)
{
    const QString settingsPath = QStringLiteral("/auth/v1/settings");
    // Both providers switched off make the list of usable ones empty, which the gate must not take
    // over.
    service.setExternalProviders(QJsonObject{{"apple", false}, {"google", false}});
    // Left unfinished on purpose, so that the second call overlaps it; the single request counted
    // below shows that the second one sent nothing.
    QFuture<void> first = gate->loadProviders();
    EXPECT_TRUE(gate->askedForProviders());
    await(gate->loadProviders()); // during the first: returns at once
    await(first);
    EXPECT_EQ(service.requestsTo(settingsPath).size(), 1u);
    // Both are still offered and nothing was stored, so an empty answer cannot leave the user
    // without a button.
    EXPECT_EQ(gate->providers(), (std::vector<Provider>{Provider::apple, Provider::google}));
    EXPECT_FALSE(preferences->contains(kProvidersKey));
    EXPECT_TRUE(events.events.empty());

    // Having asked is remembered by the gate object, so a new gate stands for a new run and asks
    // again.
    gate = makeGate();
    service.setExternalProviders(QJsonObject{{"apple", false}, {"google", true}});
    await(gate->loadProviders());
    EXPECT_EQ(gate->providers(), std::vector<Provider>{Provider::google});
    // Stored in the form the next gate reads at its start, with the disabled provider left out.
    EXPECT_EQ(preferences->value(kProvidersKey), QJsonValue(QJsonArray{"google"}));
    EXPECT_TRUE(gate->problem().isEmpty());
}

TEST_F(AccountGateTest, TheLaunchCheckDecidesFromTheStoredTokenThenAsksWhoIsSignedIn)
{
    const QString userPath = QStringLiteral("/auth/v1/user");
    // No stored token: signed out, and nothing is asked.
    startGate();
    EXPECT_EQ(gate->state(), State::signedOut);
    EXPECT_TRUE(service.requestsTo(userPath).empty());

    // A token left by an earlier run: signed in, then the address comes from the service.
    signedIn(kEmail, kPassword);
    // A new session and a new gate stand for a restart: what was held in memory is gone and the
    // stored token remains.
    session = makeSession();
    gate = makeGate();
    startGate();
    EXPECT_EQ(gate->state(), State::signedIn);
    // The state is decided at once from the stored token, while the address needs an answer from
    // the service and so has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return !gate->accountEmail().isEmpty(); }, 60s));
    EXPECT_EQ(gate->accountEmail(), kEmail);
    // One request in the whole test so far, since the start without a token sent none.
    EXPECT_EQ(service.requestsTo(userPath).size(), 1u);
    EXPECT_TRUE(events.events.empty());

    // The service does not answer the user request: still signed in, no address.
    session = makeSession();
    gate = makeGate();
    // Scripted before the gate starts, as the start sends the request this is meant for.
    scriptReply("GET", userPath, 503);
    {
        // Captures messages from before the start until the expected one has come. That message
        // marks the end of the request; an empty address checked any earlier would prove nothing.
        ThreadSafeLog log;
        startGate();
        ASSERT_TRUE(waitUntil(
            [&] { return log.account(QtInfoMsg).contains("the signed-in account's address could not be read: server"); },
            60s));
    }
    EXPECT_EQ(gate->state(), State::signedIn);
    EXPECT_TRUE(gate->accountEmail().isEmpty());

    // A token the service no longer knows: signed out after the user request.
    SecureStore::set(SecureStore::Key::refreshToken, QStringLiteral("a-dead-token"));
    session = makeSession();
    gate = makeGate();
    startGate();
    // The launch check goes by the presence of a token and cannot know yet that the service will
    // refuse it.
    EXPECT_EQ(gate->state(), State::signedIn);
    // The refusal of the token signs the user out, whereas the 503 above left the state alone.
    ASSERT_TRUE(waitUntil([&] { return gate->state() == State::signedOut; }, 60s));
    EXPECT_TRUE(gate->accountEmail().isEmpty());
}

TEST_F(AccountGateTest, AKeyringThatDoesNotAnswerInTimeKeepsTheUserSignedIn)
{
    signedIn(kEmail, kPassword);
    // Switched on after the sign-in has stored its token. A lookup that times out does not say
    // that there is no token, so it must not lead to signed out as a missing one does.
    keyring.setLookupsTimeOut(true);
    session = makeSession();
    gate = makeGate();
    startGate();
    EXPECT_EQ(gate->state(), State::signedIn);
    EXPECT_TRUE(gate->accountEmail().isEmpty());
}

TEST_F(AccountGateTest, TheEnterpriseEditionAsksForItsFeedAfterEachEntryIntoSignedIn)
{
    service.addUser(kEmail, kPassword);
    gate = makeGate(Edition::Kind::Enterprise);
    // Attached to the gate just made, since a spy on the former one would see nothing.
    QSignalSpy feeds(gate.get(), &AccountGate::enterpriseFeedFound);
    signInAs(kPassword);
    // The feed is asked for apart from the sign-in's own future, so its signal may come after
    // await has returned.
    ASSERT_TRUE(waitUntil([&] { return feeds.count() == 1; }, 60s));
    EXPECT_TRUE(feeds.at(0).at(0).toUrl().isValid());

    // A feed that cannot be read leaves the updater's feed alone.
    scriptReply("POST", QStringLiteral("/functions/v1/enterprise-download"), 500);
    ThreadSafeLog log;
    // Signing in again while already signed in counts as another entry and asks for the feed
    // again.
    signInAs(kPassword);
    // Waits for the warning, so that the count below is taken after the second request has failed;
    // one signal then means that the failure sent none.
    ASSERT_TRUE(waitUntil(
        [&] {
            return log.account(QtWarningMsg)
                .contains("the enterprise update feed could not be read (server); the configured feed stays");
        },
        60s));
    EXPECT_EQ(feeds.count(), 1);
}

} // namespace
} // namespace ravlo::account::testing
