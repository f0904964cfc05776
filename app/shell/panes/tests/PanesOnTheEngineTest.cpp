// The content panes against the real engine process: a dictation of flite speech, transcribed and
// kept by the engine, is corrected in the History pane by the user's clicks and keys; the
// correction goes to the engine as the pane's edit, the engine learns the word, and the Your
// words pane lists it.

#include "core/state/tests/FakeComponents.h"

#include "AudioDecoder.h"
#include "HelperProcess.h"
#include "Speech.h"
#include "TempFolder.h"

#include <clipboard/fake/FakeClipboard.h>
#include <clock/fake/ManualClock.h>
#include <base/Preferences.h>
#include <core/dictation/Vocabulary.h>
#include <core/state/AppState.h>
#include <engine/supervisor/EngineIdentity.h>
#include <shell/panes/history/DraftEditor.h>
#include <shell/panes/history/HistoryActions.h>
#include <shell/panes/history/HistoryRow.h>
#include <shell/panes/history/HistoryView.h>
#include <shell/panes/words/LearnedWordsView.h>
#include <shell/panes/words/TermRow.h>
#include <typing/corrections/CorrectionServices.h>
#include <ui/testing/Pointer.h>
#include <ui/testing/UiTest.h>
#include <ui/widgets/buttons/InkButton.h>
#include <ui/widgets/buttons/TonalButton.h>

#include <testing/WaitUntil.h>

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ravlo::shell {
namespace {

using namespace std::chrono_literals;
using namespace ui::testing;

// The engine's recogniser writes the name in lower case; the user gives it its capital.
constexpr char kSentence[] = "please send the report to mister kowalski";

class SilentToast final : public LearnedToast {
public:
    void show(const QString &, const QString &, bool) override {}
};

class PanesOnTheEngineTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        clock.setWallNow(std::chrono::system_clock::now());
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        // The engine serves on the socket the state's client talks to, as the supervisor starts it.
        const std::filesystem::path socket = state->supervisor().socketPath().toStdString();
        engine = std::make_unique<helper::testing::HelperProcess>(RAVLO_HELPER_EXE, socket.parent_path());
        engine->start();
        EngineIdentity::shared().setPid(engine->pid());
        Vocabulary::Hooks hooks;
        // The name is no English word; the spell checker's verdict is given, not looked up.
        hooks.spellingVerdicts = [](const QString &, const QString &) {
            return QMap<QString, bool>{{QStringLiteral("kowalski"), false}};
        };
        vocabulary = std::make_unique<Vocabulary>(*state, clock, sessions, toast, hooks);
        actions = std::make_unique<VocabularyHistoryActions>(*vocabulary);
    }
    void TearDown() override
    {
        actions.reset();
        vocabulary.reset();
        state.reset();
        engine.reset();
        UiTest::TearDown();
    }

    // The engine transcribes the sentence spoken by flite and keeps it in its history; answers
    // the text it wrote.
    std::string dictate()
    {
        const std::vector<float> speech = helper::testing::Speech::say(kSentence, "slt", scratch.path());
        const nlohmann::json reply = engine->request("transcribe", {{"audio", helper::AudioDecoder::encode(speech)},
                                                                    {"sample_rate", 16000},
                                                                    {"retain", true},
                                                                    {"speech_seconds", 2.5}});
        return reply.value("text", std::string());
    }

    QTemporaryDir folder;
    helper::testing::TempFolder scratch;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AppState> state;
    std::unique_ptr<helper::testing::HelperProcess> engine;
    NoCorrectionSessions sessions;
    SilentToast toast;
    std::unique_ptr<Vocabulary> vocabulary;
    std::unique_ptr<VocabularyHistoryActions> actions;
    FakeClipboard clipboard;
};

TEST_F(PanesOnTheEngineTest, AnEntryCorrectedInHistoryIsLearnedAndListedInYourWords)
{
    const std::string typed = dictate();
    ASSERT_TRUE(QString::fromStdString(typed).endsWith(QLatin1String("kowalski."))) << typed;
    bool loaded = false;
    state->refreshHistory([&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 30s));
    ASSERT_EQ(state->history().size(), 1);
    const QString id = state->history().first().id;

    HistoryView history(*state, *actions, clock, clipboard);
    history.resize(736, 660);
    history.show();
    settle();
    ASSERT_NE(history.row(id), nullptr);
    click(*history.row(id), QPointF(4, 4));
    click(*history.row(id)->correctButton());
    QPlainTextEdit *editor = history.row(id)->draftEditor()->editor();
    ASSERT_TRUE(editor->hasFocus());
    // The caret stands at the end, after "kowalski.": the user takes the name back and types it
    // with its capital.
    for (int i = 0; i < int(qstrlen("kowalski.")); ++i)
        QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, QStringLiteral("Kowalski."));
    click(*history.row(id)->saveButton());

    // The engine learns the name from the edit; the vocabulary lists it once its reply is in.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto &dictionary = vocabulary->dictionary();
            return dictionary && !dictionary->terms.empty();
        },
        30s))
        << engine->log();
    const DictionaryTerm &term = vocabulary->dictionary()->terms.front();
    EXPECT_EQ(term.heard, QStringLiteral("kowalski"));
    EXPECT_EQ(term.meant, QStringLiteral("Kowalski"));
    // The engine keeps the entry as edited. A history refresh started before the edit (the pane's
    // watch) may still bring the old record: read it again until the engine's answer holds it.
    bool refreshing = false;
    EXPECT_TRUE(waitUntil(
        [&] {
            if (!refreshing) {
                refreshing = true;
                state->refreshHistory([&] { refreshing = false; });
            }
            return state->history().size() == 1 && state->history().first().edited;
        },
        30s));

    // The Your words pane, opened afresh, asks the engine for its words and lists the name.
    history.hide();
    LearnedWordsView words(*state, *vocabulary);
    words.resize(736, 660);
    words.show();
    ASSERT_TRUE(waitUntil([&] { return words.termRow(QStringLiteral("kowalski")) != nullptr; }, 30s));
    TermRow *row = words.termRow(QStringLiteral("kowalski"));
    EXPECT_EQ(row->term().meant, QStringLiteral("Kowalski"));
    EXPECT_TRUE(row->term().enabled);
    EXPECT_EQ(words.termRowMeaning(QStringLiteral("Kowalski")), row);
}

} // namespace
} // namespace ravlo::shell
