/*
 * Checks when SettingsStore applies and writes settings, against a real file in a temporary folder
 * and a clock moved by hand. The fixture's hook records an applied record together with what the
 * file held at that moment, so the order of applying and writing can be compared. Tests queue
 * records with changed(), then move the clock or call flush() or saveNow(), and read the file back
 * through a separate Preferences. Deleting the file in between makes a further write visible,
 * since rewriting the same record would leave no trace.
 */
#include "core/state/SettingsStore.h"
#include "base/Preferences.h"

#include "clock/fake/ManualClock.h"

#include "base/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ravlo {
// GoogleTest finds this through the namespace of its argument. It has to be visible here as well,
// or the two files would build the printer for Settings differently and break the one-definition
// rule.
void PrintTo(const Settings &settings, std::ostream *out); // in SettingsTest.cpp
} // namespace ravlo

using namespace std::chrono_literals;
using ravlo::ManualClock;
using ravlo::Preferences;
using ravlo::Settings;
using ravlo::SettingsStore;
using ravlo::Trigger;
namespace PreferenceKey = ravlo::PreferenceKey;

using ravlo::testing::LogCapture;

namespace {

// The records differ in this one field, so the number tells which of them was saved: 20 on disk
// means the second change won. The default is 300, so the numbers used below cannot be mistaken
// for it.
Settings withIdle(int seconds)
{
    Settings settings;
    settings.idleSecondsPluggedIn = seconds;
    return settings;
}

class SettingsStoreTest : public testing::Test {
protected:
    SettingsStoreTest()
    {
        store.setApplyHook([this](const Settings &settings) {
            applied.push_back(settings);
            // Reads the file while the store is still inside its hook: none here means that
            // nothing had been written before the record was applied.
            diskWhenApplied.push_back(onDisk());
        });
    }

    QString file() const { return dir.path() + "/Corvanel/preferences.json"; }

    // The record in the file right now, read by a fresh reader; none when nothing is stored.
    std::optional<Settings> onDisk() const
    {
        // No file, no settings key and a value that is not an object all come out as none, so a
        // test that needs to tell them apart checks the file itself.
        if (!QFile::exists(file()))
            return std::nullopt;
        const QJsonValue stored = Preferences(file()).value(PreferenceKey::settings);
        if (stored.isUndefined())
            return std::nullopt;
        return Settings::fromJson(stored);
    }

    // Deletes the file so that a later write, if any, shows.
    void forgetFile() { ASSERT_TRUE(QFile::remove(file())); }

    // The order of these members matters: file() needs dir, and the store is given preferences and
    // clock. Destruction runs in reverse, so the store goes before what it uses and the folder
    // goes last.
    QTemporaryDir dir;
    Preferences preferences{file()};
    ManualClock clock;
    SettingsStore store{preferences, clock};
    std::vector<Settings> applied;
    // Runs parallel to applied: entry i is the file's record at the time applied[i] was handed
    // over.
    std::vector<std::optional<Settings>> diskWhenApplied;
};

} // namespace

TEST_F(SettingsStoreTest, LoadGivesTheStoredRecordOrTheDefaults)
{
    EXPECT_EQ(store.load(), Settings{});

    struct Case {
        QJsonValue stored;
        Settings expected;
    };
    Settings quiet;
    quiet.playSounds = false;
    // A bad key inside an object costs that key alone, so playSounds survives the text "120". A
    // value that is not an object gives the defaults as a whole, and an array is not searched for
    // an object inside it.
    const std::vector<Case> cases{
        {QJsonObject{{"playSounds", false}}, quiet},
        {QJsonObject{{"playSounds", false}, {"idleSecondsPluggedIn", "120"}}, quiet},
        {QJsonValue(3), Settings{}},
        {QJsonArray{QJsonObject{{"playSounds", false}}}, Settings{}},
        {QJsonValue(QJsonValue::Null), Settings{}},
    };
    for (const Case &c : cases) {
        // A JSON document has an object or an array at its top, so a bare 3 or null must be
        // wrapped to be printed.
        SCOPED_TRACE(QJsonDocument(QJsonObject{{"stored", c.stored}}).toJson(QJsonDocument::Compact).toStdString());
        ASSERT_TRUE(preferences.setValue(PreferenceKey::settings, c.stored));
        EXPECT_EQ(store.load(), c.expected);
    }
}

TEST_F(SettingsStoreTest, ChangesWithinTheDelayAreSavedOnce250msAfterTheLast)
{
    store.changed(withIdle(10));
    clock.advance(50ms);
    store.changed(withIdle(20));
    clock.advance(50ms);
    store.changed(withIdle(30)); // at 100 ms

    // Ends at 349 ms. Counted from the first change the delay would have run out at 250 ms, from
    // the second at 300 ms, so either mistake would show here.
    clock.advance(249ms);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(onDisk(), std::nullopt);

    clock.advance(1ms); // 250 ms after the third change
    EXPECT_EQ(onDisk(), withIdle(30));
    // Stops the test on a wrong count, because the next lines index the first entry.
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], withIdle(30));
    EXPECT_EQ(diskWhenApplied[0], std::nullopt); // applied before it was written

    forgetFile();
    // Long enough for 40 more delays: a timer that repeated would bring the deleted file back.
    clock.advance(10s);
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(applied.size(), 1u);

    // A later change starts a new round.
    store.changed(withIdle(40));
    clock.advance(250ms);
    EXPECT_EQ(onDisk(), withIdle(40));
    EXPECT_EQ(applied.size(), 2u);
}

TEST_F(SettingsStoreTest, FlushWritesThePendingRecordAtOnceWithoutApplyingIt)
{
    store.changed(withIdle(10));
    clock.advance(100ms);
    store.changed(withIdle(20));
    // At 100 ms neither change is due yet, so the record on disk can come from the flush alone.
    store.flush();
    EXPECT_EQ(onDisk(), withIdle(20));
    EXPECT_TRUE(applied.empty());

    forgetFile();
    clock.advance(10s);
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_TRUE(applied.empty());
    // The flush also ends the timer instead of letting it run out with nothing to do.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(SettingsStoreTest, FlushWithNothingPendingWritesNothing)
{
    store.flush();
    EXPECT_FALSE(QFile::exists(file()));

    store.changed(withIdle(10));
    clock.advance(250ms);
    ASSERT_EQ(onDisk(), withIdle(10));
    forgetFile();
    // The save at 250 ms cleared the pending record, so this flush has nothing to repeat.
    store.flush();
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(applied.size(), 1u);
}

TEST_F(SettingsStoreTest, SaveNowAppliesAndWritesAtOnceAndSupersedesAPendingSave)
{
    store.changed(withIdle(10));
    clock.advance(100ms);
    // The pending record with 10 was due at 250 ms; this save comes at 100 ms and has to cancel
    // it, or the older record would win in the end.
    store.saveNow(withIdle(20));
    EXPECT_EQ(onDisk(), withIdle(20));
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], withIdle(20));

    clock.advance(10s);
    EXPECT_EQ(onDisk(), withIdle(20)); // the older pending record never overwrites it
    EXPECT_EQ(applied.size(), 1u);
}

TEST_F(SettingsStoreTest, ResetSavesTheDefaultsAtOnceAndLogsIt)
{
    ASSERT_TRUE(preferences.setValue(PreferenceKey::onboarded, true));
    Settings customised = withIdle(10);
    customised.hasCompletedOnboarding = true;
    store.saveNow(customised);
    // Drops the entry made by saveNow(), so the comparison below sees the reset's own call to the
    // hook.
    applied.clear();

    // Starts after the setup, so the count of one message covers the reset alone.
    LogCapture log;
    const Settings reset = store.resetToDefaults();

    EXPECT_EQ(reset, Settings{});
    EXPECT_FALSE(reset.hasCompletedOnboarding);
    EXPECT_EQ(onDisk(), Settings{});
    EXPECT_EQ(applied, std::vector<Settings>{Settings{}});
    EXPECT_TRUE(Preferences(file()).boolValue(PreferenceKey::onboarded)); // a separate flag, untouched
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].type, QtInfoMsg);
    EXPECT_EQ(log.messages[0].category, "app");
    EXPECT_EQ(log.messages[0].text, "settings reset to defaults");
}

TEST_F(SettingsStoreTest, TheRecordIsStoredAsANestedObjectBesideOtherKeys)
{
    ASSERT_TRUE(preferences.setValue(PreferenceKey::readBrowserFields, true));
    Settings settings;
    settings.trigger = Trigger::rightOptionHold;
    store.saveNow(settings);

    // Reads the raw file rather than going through Preferences, to pin the stored form: the
    // settings are a real nested object, not JSON text inside a string.
    QFile stored(file());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QJsonObject document = QJsonDocument::fromJson(stored.readAll()).object();
    EXPECT_EQ(document.value(PreferenceKey::readBrowserFields), true);
    EXPECT_EQ(document.value(PreferenceKey::settings), settings.toJson());
    EXPECT_EQ(document.value(PreferenceKey::settings).toObject().value("trigger"), "ropt_hold");
}

// The folder of the preferences file is blocked (a plain file stands where it should be): the
// save fails, is said once, and the record waits; once the folder can be made, the next change
// writes the newest record, and a record that failed last is written at shut-down.
TEST_F(SettingsStoreTest, AFailedSaveIsSaidOnceKeptAndWrittenWithTheNextChangeAndAtShutdown)
{
    const QString blocked = dir.path() + "/blocked";
    {
        // The inner scope closes the empty file at once. While it exists, no folder of that name
        // can be made, so creating the path below it fails.
        QFile blocker(blocked);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    Preferences unwritable(blocked + "/Corvanel/preferences.json");
    SettingsStore failing(unwritable, clock);

    LogCapture log;
    failing.saveNow(withIdle(10));
    failing.changed(withIdle(20));
    // The second failed write. The record with 20 stays pending, and the message is not repeated.
    clock.advance(SettingsStore::saveDelay);
    EXPECT_TRUE(failing.hasPendingSave());
    const auto said = std::count_if(log.messages.begin(), log.messages.end(), [](const auto &message) {
        return message.category == "app" && message.text.rfind("settings not saved: ", 0) == 0;
    });
    EXPECT_EQ(said, 1);

    ASSERT_TRUE(QFile::remove(blocked));
    failing.changed(withIdle(30));
    // The write succeeds with 30; the records with 10 and 20 were replaced while they waited.
    clock.advance(SettingsStore::saveDelay);
    EXPECT_FALSE(failing.hasPendingSave());
    EXPECT_EQ(Settings::fromJson(Preferences(unwritable.filePath()).value(PreferenceKey::settings)), withIdle(30));

    // Blocked again: the record of a failed write reaches the disk at shut-down.
    ASSERT_TRUE(QFile::remove(unwritable.filePath()));
    // The successful save made this folder, and it has to go before a plain file can take its
    // name.
    ASSERT_TRUE(QDir(blocked).removeRecursively());
    {
        QFile blocker(blocked);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    failing.saveNow(withIdle(40));
    EXPECT_TRUE(failing.hasPendingSave());
    ASSERT_TRUE(QFile::remove(blocked));
    // Neither a new change nor the clock helps here: the flush retries the record with 40 that
    // saveNow() left pending.
    failing.flush();
    EXPECT_FALSE(failing.hasPendingSave());
    EXPECT_EQ(Settings::fromJson(Preferences(unwritable.filePath()).value(PreferenceKey::settings)), withIdle(40));
}
