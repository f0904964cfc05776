/*
 * Checks the form's rules as tables, without widgets or an account service. Each row builds a new
 * SignInModel, writes the user's input and the account model's reading straight into its fields,
 * and compares the derived answers with the row's expected ones. As the model computes its answers
 * when asked, the fields may be set in whatever order before the checks. The row's name is printed
 * with a failed check, which is how to find the row inside a loop.
 */
#include <services/account/views/signin/SignInModel.h>

#include <gtest/gtest.h>

namespace ravlo::account {
namespace {

const QString kAddress = QStringLiteral("ada@example.com");
// Eight and seven user-perceived characters that take many more UTF-16 units.
const QString kEightEmoji = QString::fromUtf8("😀🎉👩‍👩‍👧🇫🇷😀🎉👍🏽😀");
// Each letter is an "e" followed by a combining accent: 14 UTF-16 units but 7 characters. A count
// of units would accept it against the minimum of 8, so this string tells the two ways of counting
// apart. The emoji string has 26 units and 8 characters, and guards against counting too few.
const QString kSevenAccented = QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301");

// The constructor asks whether an account has signed in before, which is the opposite of creating
// one, hence the negation. Without an argument the model is in sign-in mode.
SignInModel signIn(bool creating = false)
{
    return SignInModel({}, !creating);
}

TEST(SignInModelTest, TheFormOpensInCreateAccountModeUntilAnAccountSignedInOnThisComputer)
{
    EXPECT_TRUE(SignInModel({}, false).makingAccount());
    EXPECT_FALSE(SignInModel({}, true).makingAccount());
}

TEST(SignInModelTest, MakingAnAccount)
{
    struct Row {
        const char *name;
        Edition::Kind edition;
        bool previewCreating, creatingAccount, awaitingConfirmation;
        bool making;
    };
    // The middle three rows each set a single cause, so each cause must be enough by itself. The
    // fourth also shows that a pending confirmation overrides the user's choice of signing in. The
    // last sets all three causes at once, and the enterprise edition must still win.
    const Row rows[] = {
        {"sign-in mode", Edition::Kind::Standard, false, false, false, false},
        {"the user chose Create account", Edition::Kind::Standard, false, true, false, true},
        {"the preview", Edition::Kind::Standard, true, false, false, true},
        {"awaiting confirmation after choosing Sign in", Edition::Kind::Standard, false, false, true, true},
        {"enterprise, whatever is asked", Edition::Kind::Enterprise, true, true, true, false},
    };
    for (const Row &row : rows) {
        SignInModel model({.previewCreating = row.previewCreating}, !row.creatingAccount);
        model.gate.edition = row.edition;
        model.gate.awaitingConfirmation = row.awaitingConfirmation;
        EXPECT_EQ(model.makingAccount(), row.making) << row.name;
        // The enterprise row awaits a confirmation yet expects no notice, so the expected value
        // needs both conditions.
        EXPECT_EQ(model.showsConfirmation(), row.making && row.awaitingConfirmation) << row.name;
        EXPECT_EQ(model.passwordPlaceholder(),
                  row.making ? QStringLiteral("Password (8 or more characters)") : QStringLiteral("Password"))
            << row.name;
    }
}

TEST(SignInModelTest, CanSubmit)
{
    struct Row {
        const char *name;
        QString email, password;
        bool creating, working;
        bool can;
    };
    // The rows change one condition at a time around the limits: one character is enough to sign
    // in, while creating an account needs eight. "x" therefore passes in the first row and fails
    // once `creating` is set. The rows with a malformed address carry a long password, so that
    // only the address can be the cause of the refusal.
    const Row rows[] = {
        {"an address and one character", kAddress, QStringLiteral("x"), false, false, true},
        {"\"@\" without \".\"", QStringLiteral("ada@example"), QStringLiteral("correct horse"), false, false, false},
        {"\".\" without \"@\"", QStringLiteral("ada.example.com"), QStringLiteral("correct horse"), false, false,
         false},
        {"no password", kAddress, QString(), false, false, false},
        {"while the account model works", kAddress, QStringLiteral("correct horse"), false, true, false},
        {"one character, create account", kAddress, QStringLiteral("x"), true, false, false},
        {"seven characters, create account", kAddress, QStringLiteral("1234567"), true, false, false},
        {"eight characters, create account", kAddress, QStringLiteral("12345678"), true, false, true},
        {"eight emoji, create account", kAddress, kEightEmoji, true, false, true},
        {"seven accented letters, create account", kAddress, kSevenAccented, true, false, false},
        {"eight spaces, create account (nothing is trimmed)", kAddress, QStringLiteral("        "), true, false, true},
    };
    for (const Row &row : rows) {
        SignInModel model = signIn(row.creating);
        model.email = row.email;
        model.password = row.password;
        model.gate.isWorking = row.working;
        EXPECT_EQ(model.canSubmit(), row.can) << row.name;
    }
}

TEST(SignInModelTest, CanSetPassword)
{
    // `sentTo` is the address expected from resetAddress(), checked also in the rows where the
    // action is refused.
    struct Row {
        const char *name;
        QString email, resetEmail, code, newPassword;
        bool working;
        bool can;
        QString sentTo;
    };
    // The model asks only that the code is not empty, so its digits and length don't matter here.
    const QString code = QStringLiteral("123456");
    const QString eight = QStringLiteral("12345678");
    // The two "beats" rows test precedence from both sides. With "ada" in the field and a full
    // address in the account model the action is allowed; with a full address in the field and
    // "grace" in the account model it is refused. Falling back to the field whenever the account
    // model's address lacks "@" would break the second.
    const Row rows[] = {
        {"code, password and the field's address", kAddress, QString(), code, eight, false, true, kAddress},
        {"no code", kAddress, QString(), QString(), eight, false, false, kAddress},
        {"a seven-character password", kAddress, QString(), code, QStringLiteral("1234567"), false, false, kAddress},
        {"eight emoji", kAddress, QString(), code, kEightEmoji, false, true, kAddress},
        {"a field without \"@\"", QStringLiteral("ada"), QString(), code, eight, false, false, QStringLiteral("ada")},
        {"the account model's address beats a field without \"@\"", QStringLiteral("ada"),
         QStringLiteral("grace@example.com"), code, eight, false, true, QStringLiteral("grace@example.com")},
        {"the account model's address beats the field's", kAddress, QStringLiteral("grace"), code, eight, false, false,
         QStringLiteral("grace")},
        {"while the account model works", kAddress, QString(), code, eight, true, false, kAddress},
    };
    for (const Row &row : rows) {
        // Sign-in mode is used throughout, yet the new password still needs eight characters:
        // canSetPassword() doesn't depend on the mode.
        SignInModel model = signIn();
        model.email = row.email;
        model.gate.resetEmail = row.resetEmail;
        model.resetCode = row.code;
        model.newPassword = row.newPassword;
        model.gate.isWorking = row.working;
        EXPECT_EQ(model.canSetPassword(), row.can) << row.name;
        EXPECT_EQ(model.resetAddress(), row.sentTo) << row.name;
    }
}

TEST(SignInModelTest, WhatTheFormShows)
{
    // Rows are filled by position, with five flags of input and, after the reset address, three of
    // expected output. A new field must be added at the same place in each row, since a shifted
    // flag can still compile.
    struct Row {
        const char *name;
        SignInModel::Options options;
        bool creating, working, awaitingConfirmation, resetPending, showingPassword;
        QString resetEmail;
        bool open, forgot, reset;
        QString submit, set, sentence;
    };
    // Expected in the rows without a reset address, even where the reset section is hidden,
    // because resetSentence() looks at the address alone.
    const QString checkMail = QStringLiteral("Check your email for the code, then set a new password here.");
    // Two rows open the section although the user did not: the one awaiting confirmation, which
    // also turns the submit title to "Create account" despite sign-in mode, and the previews,
    // which show the reset section with no reset pending. In the "signing in" row both titles
    // change together, as they share the one isWorking flag.
    const Row rows[] = {
        {"sign-in mode, closed",
         {},
         false,
         false,
         false,
         false,
         false,
         {},
         false,
         true,
         false,
         QStringLiteral("Sign in"),
         QStringLiteral("Set new password"),
         checkMail},
        {"opened by the user",
         {},
         false,
         false,
         false,
         false,
         true,
         {},
         true,
         true,
         false,
         QStringLiteral("Sign in"),
         QStringLiteral("Set new password"),
         checkMail},
        {"signing in",
         {},
         false,
         true,
         false,
         false,
         true,
         {},
         true,
         true,
         false,
         QStringLiteral("Signing in…"),
         QStringLiteral("Setting…"),
         checkMail},
        {"create account",
         {},
         true,
         false,
         false,
         false,
         true,
         {},
         true,
         false,
         false,
         QStringLiteral("Create account"),
         QStringLiteral("Set new password"),
         checkMail},
        {"creating the account",
         {},
         true,
         true,
         false,
         false,
         true,
         {},
         true,
         false,
         false,
         QStringLiteral("Creating account…"),
         QStringLiteral("Setting…"),
         checkMail},
        {"awaiting confirmation opens the section",
         {},
         false,
         false,
         true,
         false,
         false,
         {},
         true,
         false,
         false,
         QStringLiteral("Create account"),
         QStringLiteral("Set new password"),
         checkMail},
        {"a reset pending",
         {},
         false,
         false,
         false,
         true,
         true,
         QStringLiteral("ada@example.com"),
         true,
         false,
         true,
         QStringLiteral("Sign in"),
         QStringLiteral("Set new password"),
         QStringLiteral("We sent a code to ada@example.com. If you asked more than once, use the newest one.")},
        {"the previews",
         {.previewExpanded = true, .previewResetting = true},
         false,
         false,
         false,
         false,
         false,
         {},
         true,
         false,
         true,
         QStringLiteral("Sign in"),
         QStringLiteral("Set new password"),
         checkMail},
    };
    for (const Row &row : rows) {
        // The options go in through the constructor as a host would give them; the remaining
        // inputs are written afterwards, since the constructor leaves them at their defaults.
        SignInModel model(row.options, !row.creating);
        model.showingPassword = row.showingPassword;
        model.gate.isWorking = row.working;
        model.gate.awaitingConfirmation = row.awaitingConfirmation;
        model.gate.resetPending = row.resetPending;
        model.gate.resetEmail = row.resetEmail;
        EXPECT_EQ(model.emailSectionOpen(), row.open) << row.name;
        EXPECT_EQ(model.showsForgotPassword(), row.forgot) << row.name;
        EXPECT_EQ(model.showsResetSection(), row.reset) << row.name;
        EXPECT_EQ(model.submitTitle(), row.submit) << row.name;
        EXPECT_EQ(model.setPasswordTitle(), row.set) << row.name;
        EXPECT_EQ(model.resetSentence(), row.sentence) << row.name;
    }
}

} // namespace
} // namespace ravlo::account
