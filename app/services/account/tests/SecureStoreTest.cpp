// The keyring store over the scripted keyring: what it keeps where, what it logs (exactly,
// never a value), the session-only values when the keyring refuses or does not answer, and
// the owner file that tells this build's items from another build's.

#include "services/account/SecureStore.h"
#include "base/tests/LogCapture.h"
#include "keyring/fake/FakeKeyring.h"
#include "testing/TestApplication.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ravlo::account {

// How a failing check shows a read (found by GoogleTest beside the type).
void PrintTo(const SecureStore::Read &read, std::ostream *out)
{
    using ReadKind = SecureStore::Read::Kind;
    const char *kind = read.kind == ReadKind::found ? "found" : read.kind == ReadKind::absent ? "absent" : "timedOut";
    *out << kind << "(\"" << read.value.toStdString() << "\")";
}

namespace {

using Key = SecureStore::Key;
using ReadKind = SecureStore::Read::Kind;
using Operation = FakeKeyring::Operation;
using Status = Keyring::Status;

const QString kService = QStringLiteral("ai.corvanel.app.account");
const QString kThisBuild = QStringLiteral("1111111111111111111111111111111111111111111111111111111111111111");
const QString kOtherBuild = QStringLiteral("2222222222222222222222222222222222222222222222222222222222222222");
const QString kTeam = QStringLiteral("3333333333333333333333333333333333333333333333333333333333333333");
// The values a test stores; no log line may hold one.
const QString kToken = QStringLiteral("rt-secret-4f1c");
const QString kOldToken = QStringLiteral("rt-secret-old-9a2e");
const QString kUser = QStringLiteral("user-secret-77");
// A limit for reads that the fake answers: met on any machine.
constexpr std::chrono::milliseconds kLong{std::chrono::seconds(20)};
// A limit for a read the fake lets hang: it runs out whatever the load.
constexpr std::chrono::milliseconds kShort{20};

Keyring::Item itemOf(Key key)
{
    return {kService, SecureStore::accountText(key)};
}

SecureStore::Read found(const QString &value)
{
    return {ReadKind::found, value};
}

const SecureStore::Read kAbsent{ReadKind::absent, {}};
const SecureStore::Read kTimedOut{ReadKind::timedOut, {}};

unsigned modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

class SecureStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        ASSERT_TRUE(home_.isValid());
        savedDataHome_ =
            qEnvironmentVariableIsSet("XDG_DATA_HOME") ? std::optional(qgetenv("XDG_DATA_HOME")) : std::nullopt;
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.path()));
        SecureStore::resetForTesting();
        SecureStore::setKeyringForTesting(&keyring_);
        SecureStore::setBuildIdentityForTesting(SecureStore::BuildIdentity{kThisBuild, {}});
        // The scripted keyring answers at once, but a busy machine may be slow to run it.
        SecureStore::setStepTimeoutForTesting(kLong);
        log_.emplace();
    }

    void TearDown() override
    {
        endLog();
        SecureStore::setKeyringForTesting(nullptr);
        SecureStore::setBuildIdentityForTesting(std::nullopt);
        SecureStore::setStepTimeoutForTesting(std::nullopt);
        SecureStore::resetForTesting();
        if (savedDataHome_)
            qputenv("XDG_DATA_HOME", *savedDataHome_);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    QString dataFolder() const { return home_.path() + QStringLiteral("/Corvanel"); }
    QString ownerFile() const { return dataFolder() + QStringLiteral("/keychain-owner"); }

    void writeOwnerFile(const QByteArray &text)
    {
        ASSERT_TRUE(QDir().mkpath(dataFolder()));
        QFile file(ownerFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    std::optional<QByteArray> ownerFileText() const
    {
        QFile file(ownerFile());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    // Checks that the lines captured so far hold no value, then captures anew (one capture at
    // a time: a second one would take the first's place).
    void freshLog()
    {
        endLog();
        log_.emplace();
    }
    void endLog()
    {
        if (!log_)
            return;
        for (const testing::LogCapture::Message &message : log_->messages)
            for (const QString &value : {kToken, kOldToken, kUser})
                EXPECT_EQ(message.text.find(value.toStdString()), std::string::npos) << message.text;
        log_.reset();
    }

    // The store's error lines (the account category, critical), in order.
    std::vector<std::string> errors() const { return log_->texts(QtCriticalMsg, "account"); }
    // Every line of any kind and category.
    size_t lines() const { return log_->messages.size(); }

    FakeKeyring keyring_;
    std::optional<testing::LogCapture> log_;

private:
    QTemporaryDir home_;
    std::optional<QByteArray> savedDataHome_;
};

TEST_F(SecureStoreTest, KeysAreTheirAccountTexts)
{
    EXPECT_EQ(SecureStore::accountText(Key::refreshToken), QStringLiteral("supabase.refresh_token"));
    EXPECT_EQ(SecureStore::accountText(Key::userID), QStringLiteral("supabase.user_id"));
    EXPECT_EQ(SecureStore::readTimeout, std::chrono::milliseconds(400));
}

// Set, read and remove go to the keyring item of the key, labelled, with the value's UTF-8
// bytes; nothing is logged.
TEST_F(SecureStoreTest, ASetValueIsReadBackUntilRemoved)
{
    for (const Key key : {Key::refreshToken, Key::userID}) {
        SCOPED_TRACE(SecureStore::accountText(key).toStdString());
        const QString value = key == Key::userID ? kUser : kToken + QStringLiteral("-ünïcode");
        EXPECT_EQ(SecureStore::read(key, kLong), kAbsent);
        SecureStore::set(key, value);
        EXPECT_EQ(keyring_.secret(itemOf(key)), value.toUtf8());
        EXPECT_EQ(keyring_.label(itemOf(key)), QStringLiteral("RAVLO account"));
        EXPECT_EQ(SecureStore::read(key, kLong), found(value));
        SecureStore::remove(key);
        EXPECT_EQ(keyring_.secret(itemOf(key)), std::nullopt);
        EXPECT_EQ(SecureStore::read(key, kLong), kAbsent);
    }
    EXPECT_EQ(keyring_.itemCount(), 0);
    EXPECT_EQ(lines(), 0u);
}

// Setting an empty value is a remove: the item goes, a read gives absent.
TEST_F(SecureStoreTest, SettingAnEmptyValueRemovesTheItem)
{
    SecureStore::set(Key::userID, kUser);
    ASSERT_EQ(keyring_.itemCount(), 1);
    const int before = keyring_.calls();
    const int removes = keyring_.calls(Operation::remove);
    SecureStore::set(Key::userID, QString());
    EXPECT_EQ(keyring_.itemCount(), 0);
    EXPECT_EQ(keyring_.calls(Operation::remove), removes + 1);
    EXPECT_EQ(keyring_.calls(), before + 1); // the delete alone
    EXPECT_EQ(SecureStore::read(Key::userID, kLong), kAbsent);
    EXPECT_EQ(lines(), 0u);
}

// A key without an item: update finds none, delete finds none, add stores it, and the owner
// file then names this build, readable by the user alone. A key with an item is updated.
TEST_F(SecureStoreTest, SettingAMissingKeyAddsItAndClaimsTheItems)
{
    SecureStore::set(Key::refreshToken, kToken);
    EXPECT_EQ(keyring_.calls(Operation::update), 1);
    EXPECT_EQ(keyring_.calls(Operation::remove), 1);
    EXPECT_EQ(keyring_.calls(Operation::add), 1);
    EXPECT_EQ(keyring_.secret(itemOf(Key::refreshToken)), kToken.toUtf8());
    EXPECT_EQ(ownerFileText(), kThisBuild.toUtf8());
    EXPECT_EQ(modeOf(ownerFile()), 0600u);
    EXPECT_EQ(modeOf(dataFolder()), 0700u);

    SecureStore::set(Key::refreshToken, kOldToken);
    EXPECT_EQ(keyring_.calls(Operation::update), 2);
    EXPECT_EQ(keyring_.calls(Operation::remove), 1);
    EXPECT_EQ(keyring_.calls(Operation::add), 1);
    EXPECT_EQ(keyring_.secret(itemOf(Key::refreshToken)), kOldToken.toUtf8());
    EXPECT_EQ(lines(), 0u);
}

// A successful write rewrites an owner file that names another build (outside a stranded
// run), and leaves one that names this build as it is.
TEST_F(SecureStoreTest, ASuccessfulWriteClaimsTheItemsForThisBuild)
{
    struct Case {
        QByteArray before;
        QByteArray after;
    };
    const Case cases[] = {
        {kOtherBuild.toUtf8(), kThisBuild.toUtf8()},
        {"", kThisBuild.toUtf8()},
        {"  " + kThisBuild.toUtf8() + "\n", "  " + kThisBuild.toUtf8() + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        writeOwnerFile(c.before);
        SecureStore::set(Key::userID, kUser);
        EXPECT_EQ(ownerFileText(), c.after);
    }
}

// A read the keyring does not answer in time gives timedOut and says so; the call is cancelled.
TEST_F(SecureStoreTest, AReadTheKeyringDoesNotAnswerTimesOut)
{
    keyring_.put(itemOf(Key::refreshToken), kToken.toUtf8());
    keyring_.stall(Operation::lookup);
    EXPECT_EQ(SecureStore::read(Key::refreshToken, kShort), kTimedOut);
    EXPECT_EQ(keyring_.cancelledCalls(), 1);
    EXPECT_EQ(errors(), std::vector<std::string>{"keychain read of supabase.refresh_token did not answer in time"});

    keyring_.release();
    EXPECT_EQ(SecureStore::read(Key::refreshToken, kLong), found(kToken));
}

// How a read takes each answer of the keyring.
TEST_F(SecureStoreTest, AReadTakesEachAnswerOfTheKeyring)
{
    const std::string unreadable =
        "keychain item supabase.user_id was written by a different signature and cannot be read; treating as absent";
    struct Case {
        const char *name;
        std::optional<QByteArray> stored; // the item's bytes, if any
        std::optional<Status> refusal;    // the lookup's answer, if the keyring refuses
        bool locked;
        SecureStore::Read read;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"no item", std::nullopt, std::nullopt, false, kAbsent, {}},
        {"a text", kUser.toUtf8(), std::nullopt, false, found(kUser), {}},
        {"an empty text", QByteArray(""), std::nullopt, false, found(QString()), {}},
        {"bytes that are not UTF-8", QByteArray("\xff\xfe\x80", 3), std::nullopt, false, kAbsent, {}},
        {"a locked collection", kUser.toUtf8(), std::nullopt, true, kAbsent, {unreadable}},
        {"access denied", kUser.toUtf8(), Status::authenticationFailed, false, kAbsent, {unreadable}},
        {"interaction not allowed", kUser.toUtf8(), Status::interactionNotAllowed, false, kAbsent, {unreadable}},
        {"any other refusal", kUser.toUtf8(), Status::refused, false, kAbsent, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeKeyring keyring;
        SecureStore::setKeyringForTesting(&keyring);
        freshLog();
        if (c.stored)
            keyring.put(itemOf(Key::userID), *c.stored);
        if (c.refusal)
            keyring.refuse(Operation::lookup, *c.refusal);
        keyring.setLocked(c.locked);
        EXPECT_EQ(SecureStore::read(Key::userID, kLong), c.read);
        EXPECT_EQ(errors(), c.errors);
        EXPECT_EQ(lines(), c.errors.size());
        EXPECT_EQ(keyring.calls(), 1);
        SecureStore::setKeyringForTesting(&keyring_);
    }
}

// When the keyring will not give up the old item (update and delete fail), the new value is
// kept for the session only: reads give it although the keyring still holds the old one. A
// delete that does not answer in time counts as status -25308.
TEST_F(SecureStoreTest, AValueTheKeyringWillNotReleaseIsKeptForTheSession)
{
    struct Case {
        const char *name;
        std::optional<Status> deleteRefusal; // none: the delete hangs
        int status;
    };
    const Case cases[] = {
        {"refused", Status::refused, -25291},
        {"access denied", Status::authenticationFailed, -25293},
        {"locked", Status::interactionNotAllowed, -25308},
        {"no answer", std::nullopt, -25308},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeKeyring keyring;
        SecureStore::resetForTesting();
        SecureStore::setKeyringForTesting(&keyring);
        // Only the delete that hangs may run out of time; the others answer within any bound.
        SecureStore::setStepTimeoutForTesting(c.deleteRefusal ? kLong : kShort);
        freshLog();
        keyring.put(itemOf(Key::refreshToken), kOldToken.toUtf8());
        keyring.refuse(Operation::update, Status::refused);
        if (c.deleteRefusal)
            keyring.refuse(Operation::remove, *c.deleteRefusal);
        else
            keyring.stall(Operation::remove);

        SecureStore::set(Key::refreshToken, kToken);
        EXPECT_EQ(keyring.calls(Operation::add), 0);
        EXPECT_EQ(keyring.secret(itemOf(Key::refreshToken)), kOldToken.toUtf8());
        EXPECT_EQ(errors(), std::vector<std::string>{"keychain will not release supabase.refresh_token (status " +
                                                     std::to_string(c.status) + "); keeping it for this session only"});
        EXPECT_EQ(SecureStore::read(Key::refreshToken, kLong), found(kToken));
        EXPECT_FALSE(ownerFileText().has_value());
        keyring.release();
        SecureStore::setStepTimeoutForTesting(kLong);
        SecureStore::setKeyringForTesting(&keyring_);
    }
}

// When the add fails the value is kept for the session; a later successful write of the key
// ends the session-only value, and so does a remove.
TEST_F(SecureStoreTest, AValueTheKeyringWillNotStoreIsKeptUntilAWriteSucceeds)
{
    keyring_.refuse(Operation::add, Status::refused);
    SecureStore::set(Key::userID, kUser);
    EXPECT_EQ(errors(), std::vector<std::string>{"could not store supabase.user_id: status -25291"});
    EXPECT_EQ(keyring_.itemCount(), 0);
    EXPECT_EQ(SecureStore::read(Key::userID, kLong), found(kUser));
    const int lookups = keyring_.calls(Operation::lookup);
    EXPECT_EQ(lookups, 0); // the session-only value answers without the keyring

    // The keyring takes a value again: the next write goes to it and ends the session-only one.
    keyring_.put(itemOf(Key::userID), "in-the-keyring");
    SecureStore::set(Key::userID, QStringLiteral("written"));
    EXPECT_EQ(keyring_.secret(itemOf(Key::userID)), QByteArray("written"));
    keyring_.put(itemOf(Key::userID), "changed-elsewhere");
    EXPECT_EQ(SecureStore::read(Key::userID, kLong), found(QStringLiteral("changed-elsewhere")));

    // A remove ends a session-only value too, even when the keyring's delete fails.
    SecureStore::set(Key::refreshToken, kToken);
    ASSERT_EQ(SecureStore::read(Key::refreshToken, kLong), found(kToken));
    keyring_.refuse(Operation::remove, Status::refused);
    SecureStore::remove(Key::refreshToken);
    EXPECT_EQ(SecureStore::read(Key::refreshToken, kLong), kAbsent);
}

// Session-only values live in memory: no file holds them.
TEST_F(SecureStoreTest, SessionOnlyValuesAreWrittenNowhere)
{
    keyring_.refuse(Operation::add, Status::refused);
    SecureStore::alignWithThisBuild();
    SecureStore::set(Key::refreshToken, kToken);
    SecureStore::set(Key::userID, kUser);
    ASSERT_EQ(SecureStore::read(Key::refreshToken, kLong), found(kToken));
    QDirIterator files(QFileInfo(dataFolder()).path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(kToken.toUtf8())) << file.fileName().toStdString();
        EXPECT_FALSE(bytes.contains(kUser.toUtf8())) << file.fileName().toStdString();
    }
}

// Removing: nothing to remove logs nothing; a delete that fails or does not answer says the
// item stays.
TEST_F(SecureStoreTest, RemovingLogsOnlyWhenTheItemStays)
{
    struct Case {
        const char *name;
        std::optional<Status> refusal;
        bool hangs;
        std::vector<std::string> errors;
    };
    const auto stays = [](int status) {
        return std::vector<std::string>{"keychain item supabase.refresh_token was not deleted (status " +
                                        std::to_string(status) + "); it will still be there on the next launch"};
    };
    const Case cases[] = {
        {"no item", std::nullopt, false, {}},
        {"refused", Status::refused, false, stays(-25291)},
        {"locked", Status::interactionNotAllowed, false, stays(-25308)},
        {"no answer", std::nullopt, true, stays(-25308)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeKeyring keyring;
        SecureStore::setKeyringForTesting(&keyring);
        SecureStore::setStepTimeoutForTesting(c.hangs ? kShort : kLong);
        freshLog();
        if (c.refusal)
            keyring.refuse(Operation::remove, *c.refusal);
        if (c.hangs)
            keyring.stall(Operation::remove);
        SecureStore::remove(Key::refreshToken);
        // A delete that hangs may not have begun when its caller gave up (on a busy machine).
        if (c.hangs) {
            EXPECT_LE(keyring.calls(Operation::remove), 1);
            EXPECT_EQ(keyring.cancelledCalls(), 1);
        } else {
            EXPECT_EQ(keyring.calls(Operation::remove), 1);
        }
        EXPECT_EQ(errors(), c.errors);
        EXPECT_EQ(lines(), c.errors.size());
        keyring.release();
        SecureStore::setStepTimeoutForTesting(kLong);
        SecureStore::setKeyringForTesting(&keyring_);
    }
}

// A locked collection: reads give absent (and say why), writes are kept for the session; the
// keyring is never asked to unlock, and its item stays.
TEST_F(SecureStoreTest, ALockedCollectionIsAbsentAndWritesStayInTheSession)
{
    keyring_.put(itemOf(Key::refreshToken), kOldToken.toUtf8());
    keyring_.setLocked(true);
    EXPECT_EQ(SecureStore::read(Key::refreshToken, kLong), kAbsent);
    SecureStore::set(Key::refreshToken, kToken);
    EXPECT_EQ(SecureStore::read(Key::refreshToken, kLong), found(kToken));
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "keychain item supabase.refresh_token was written by a different signature and cannot be "
                            "read; treating as absent",
                            "keychain will not release supabase.refresh_token (status -25308); keeping it for this "
                            "session only",
                        }));
    keyring_.setLocked(false);
    EXPECT_EQ(keyring_.secret(itemOf(Key::refreshToken)), kOldToken.toUtf8());
}

// The first start of a build without a team writes the owner file; later starts of the same
// build, whatever whitespace surrounds the hash, use the keyring without rewriting it.
TEST_F(SecureStoreTest, TheFirstStartOfABuildClaimsTheItems)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> before;
        QByteArray after;
        bool written;
    };
    const Case cases[] = {
        {"no owner file", std::nullopt, kThisBuild.toUtf8(), true},
        {"an empty owner file", QByteArray(" \n"), kThisBuild.toUtf8(), true},
        {"this build, with whitespace", "\t" + kThisBuild.toUtf8() + " \n", "\t" + kThisBuild.toUtf8() + " \n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SecureStore::resetForTesting();
        QFile::remove(ownerFile());
        if (c.before)
            writeOwnerFile(*c.before);
        keyring_.put(itemOf(Key::userID), kUser.toUtf8());
        SecureStore::alignWithThisBuild();
        EXPECT_EQ(ownerFileText(), c.after);
        if (c.written) {
            EXPECT_EQ(modeOf(ownerFile()), 0600u);
        }
        EXPECT_EQ(SecureStore::read(Key::userID, kLong), found(kUser));
    }
    EXPECT_EQ(lines(), 0u);
}

// An owner file that names another build strands a build without a team: reads give absent
// without asking the keyring, writes and removes stay in the session, the owner file is left
// as it is, and the message comes once per start; the next start is stranded again.
TEST_F(SecureStoreTest, AnotherBuildsItemsStrandABuildWithoutATeam)
{
    const std::string stranded = "the stored credentials belong to a different build of this app and the keyring "
                                 "will not release them without a dialog this app cannot show; signing in again";
    writeOwnerFile(kOtherBuild.toUtf8() + "\n");
    keyring_.put(itemOf(Key::refreshToken), kOldToken.toUtf8());
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        SecureStore::resetForTesting();
        freshLog();
        SecureStore::alignWithThisBuild();
        EXPECT_EQ(SecureStore::read(Key::refreshToken, kLong), kAbsent);
        SecureStore::set(Key::userID, kUser);
        EXPECT_EQ(SecureStore::read(Key::userID, kLong), found(kUser));
        SecureStore::remove(Key::userID);
        EXPECT_EQ(SecureStore::read(Key::userID, kLong), kAbsent);
        SecureStore::set(Key::refreshToken, kToken);
        SecureStore::remove(Key::refreshToken);
        EXPECT_EQ(errors(), std::vector<std::string>{stranded});
        EXPECT_EQ(lines(), 1u);
    }
    EXPECT_EQ(keyring_.calls(), 0);
    EXPECT_EQ(keyring_.secret(itemOf(Key::refreshToken)), kOldToken.toUtf8());
    EXPECT_EQ(ownerFileText(), kOtherBuild.toUtf8() + "\n");
}

// A build with a team is never stranded, whatever the owner file holds; a build whose hash is
// unknown neither; neither writes the owner file at start.
TEST_F(SecureStoreTest, ABuildWithATeamOrWithoutAHashIsNeverStranded)
{
    const SecureStore::BuildIdentity identities[] = {
        {kThisBuild, kTeam},
        {std::nullopt, QString()},
        {std::nullopt, kTeam},
    };
    for (const SecureStore::BuildIdentity &identity : identities) {
        SCOPED_TRACE(identity.teamIdentifier.toStdString() + " " + identity.codeHash.value_or("none").toStdString());
        SecureStore::resetForTesting();
        SecureStore::setBuildIdentityForTesting(identity);
        writeOwnerFile(kOtherBuild.toUtf8());
        keyring_.put(itemOf(Key::refreshToken), kToken.toUtf8());
        SecureStore::alignWithThisBuild();
        EXPECT_EQ(SecureStore::read(Key::refreshToken, kLong), found(kToken));
        EXPECT_EQ(ownerFileText(), kOtherBuild.toUtf8());
        QFile::remove(ownerFile());
        SecureStore::alignWithThisBuild();
        EXPECT_FALSE(ownerFileText().has_value());
    }
    EXPECT_EQ(lines(), 0u);
}

// The running build: its code hash is the SHA-256 of its executable (written by a successful
// write), and the seal's key gives it a team, so an owner file naming another build does not
// strand it.
TEST_F(SecureStoreTest, TheRunningBuildIsKnownByItsExecutableAndItsSealKey)
{
    SecureStore::setBuildIdentityForTesting(std::nullopt);
    QFile executable(QStringLiteral("/proc/self/exe"));
    ASSERT_TRUE(executable.open(QIODevice::ReadOnly));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    ASSERT_TRUE(hash.addData(&executable));

    writeOwnerFile(kOtherBuild.toUtf8());
    keyring_.put(itemOf(Key::refreshToken), kToken.toUtf8());
    SecureStore::alignWithThisBuild();
    EXPECT_EQ(SecureStore::read(Key::refreshToken, kLong), found(kToken));
    EXPECT_EQ(ownerFileText(), kOtherBuild.toUtf8());

    SecureStore::set(Key::userID, kUser);
    EXPECT_EQ(ownerFileText(), hash.result().toHex());
    EXPECT_EQ(lines(), 0u);
}

// Calls from many threads at once: each key's reads give what was set last, and the
// session-only map takes concurrent writers.
TEST_F(SecureStoreTest, CallsFromManyThreadsKeepEachKeysValue)
{
    // The capture is for one thread; here a handler of its own counts the lines of all.
    endLog();
    static std::mutex mutex;
    static int refusals = 0;
    static int leaks = 0;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            const std::lock_guard lock(mutex);
            if (text == QStringLiteral("could not store supabase.refresh_token: status -25291") ||
                text == QStringLiteral("could not store supabase.user_id: status -25291"))
                ++refusals;
            if (text.contains(kToken) || text.contains(kUser))
                ++leaks;
        });
    keyring_.refuse(Operation::add, Status::refused);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i] {
            const Key key = i % 2 == 0 ? Key::refreshToken : Key::userID;
            for (int round = 0; round < 20; ++round) {
                const QString value = (key == Key::userID ? kUser : kToken) + QString::number(i);
                SecureStore::set(key, value);
                const SecureStore::Read read = SecureStore::read(key, kLong);
                EXPECT_EQ(read.kind, ReadKind::found);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(SecureStore::read(Key::refreshToken, kLong).kind, ReadKind::found);
    EXPECT_EQ(SecureStore::read(Key::userID, kLong).kind, ReadKind::found);
    EXPECT_EQ(keyring_.itemCount(), 0);
    qInstallMessageHandler(previous);
    EXPECT_EQ(refusals, 8 * 20);
    EXPECT_EQ(leaks, 0);
}

} // namespace
} // namespace ravlo::account
