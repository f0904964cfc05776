// The pane's actions over the application's vocabulary, with an engine stand-in on the state's
// socket: a correction goes out as "record_edit" from history, a removal as "record_discard".
#include "core/state/tests/EngineStandIn.h"
#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/dictation/Vocabulary.h>
#include <core/state/AppState.h>
#include <engine/supervisor/EngineIdentity.h>
#include <shell/panes/history/HistoryActions.h>
#include <typing/corrections/CorrectionServices.h>

#include <clock/fake/ManualClock.h>
#include <testing/WaitUntil.h>
#include <ui/testing/UiTest.h>

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace ravlo::shell {
namespace {

using ravlo::testing::EngineStandIn;

// Swallows every notice, so the vocabulary under test gets the toast it needs while nothing
// appears.
class SilentToast final : public LearnedToast {
public:
    void show(const QString &, const QString &, bool) override {}
};

class VocabularyActionsTest : public ::testing::Test {
protected:
    VocabularyActionsTest()
    {
        ui::testing::uiApplication(); // the widget application the other tests of this program share
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        engine = std::make_unique<EngineStandIn>(state->supervisor().socketPath().toStdString());
        // This identity is shared by the whole process, which is why the destructor clears it: a
        // later test must not inherit the pid.
        EngineIdentity::shared().setPid(::getpid());
        Vocabulary::Hooks hooks;
        // Gives the same verdict whatever texts it gets, so the "english" object of a sent edit
        // can be compared exactly.
        hooks.spellingVerdicts = [](const QString &, const QString &) {
            return QMap<QString, bool>{{QStringLiteral("Friday"), true}};
        };
        vocabulary = std::make_unique<Vocabulary>(*state, clock, sessions, toast, hooks);
        actions = std::make_unique<VocabularyHistoryActions>(*vocabulary);

        HistoryEntry entry;
        entry.id = QStringLiteral("utt-7");
        entry.text = QStringLiteral("See you on Thursday");
        entry.date = QDateTime::fromSecsSinceEpoch(1'781'085'600);
        state->setHistory({entry});
    }
    ~VocabularyActionsTest() override
    {
        // Torn down from the user to the used: the actions hold the vocabulary, which works on the
        // state. Resetting here rather than leaving it to the members also means they are gone
        // before the identity is cleared.
        actions.reset();
        vocabulary.reset();
        engine.reset();
        state.reset();
        EngineIdentity::shared().setPid(std::nullopt);
    }

    // The first request with this op, or an empty object when none was sent; callers assert that
    // it is not empty before reading its params.
    QJsonObject only(const QString &op) const
    {
        for (const QJsonObject &request : engine->requests())
            if (request.value(QStringLiteral("op")).toString() == op)
                return request;
        return {};
    }

    // Declared first and so destroyed last: the preferences file lies in this folder.
    QTemporaryDir folder;
    ManualClock clock;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AppState> state;
    std::unique_ptr<EngineStandIn> engine;
    NoCorrectionSessions sessions;
    SilentToast toast;
    std::unique_ptr<Vocabulary> vocabulary;
    std::unique_ptr<VocabularyHistoryActions> actions;
};

TEST_F(VocabularyActionsTest, ACorrectionIsSentAsAnEditFromHistoryAndMarksTheEntry)
{
    bool done = false;
    actions->reportCorrection(QStringLiteral("utt-7"), QStringLiteral("See you on Friday"), [&] { done = true; });
    // Checked before any waiting: the entry is marked during the call itself, not when the engine
    // answers.
    EXPECT_TRUE(state->history().first().edited);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    const QJsonObject edit = only(QStringLiteral("record_edit"));
    ASSERT_FALSE(edit.isEmpty());
    const QJsonObject params = edit.value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("utterance_id")).toString(), QStringLiteral("utt-7"));
    EXPECT_EQ(params.value(QStringLiteral("before")).toString(), QStringLiteral("See you on Thursday"));
    EXPECT_EQ(params.value(QStringLiteral("after")).toString(), QStringLiteral("See you on Friday"));
    EXPECT_EQ(params.value(QStringLiteral("source")).toString(), QStringLiteral("history"));
    EXPECT_EQ(params.value(QStringLiteral("english")).toObject(), QJsonObject({{"Friday", true}}));
}

TEST_F(VocabularyActionsTest, AnUnchangedCorrectionSendsNothingAndARemovalSendsADiscard)
{
    bool unchanged = false;
    actions->reportCorrection(QStringLiteral("utt-7"), QStringLiteral("See you on Thursday"),
                              [&] { unchanged = true; });
    // No wait here: with the text unchanged there is no reply to wait for, so the callback must
    // have run before the call returned.
    EXPECT_TRUE(unchanged);
    EXPECT_FALSE(state->history().first().edited);

    bool removed = false;
    actions->discard(QStringLiteral("utt-7"), [&] { removed = true; });
    // The entry leaves the history at once, ahead of the engine's answer.
    EXPECT_TRUE(state->history().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return removed; }));
    EXPECT_EQ(engine->count(QStringLiteral("record_edit")), 0);
    const QJsonObject discard = only(QStringLiteral("record_discard"));
    ASSERT_FALSE(discard.isEmpty());
    const QJsonObject params = discard.value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("utterance_id")).toString(), QStringLiteral("utt-7"));
}

} // namespace
} // namespace ravlo::shell
