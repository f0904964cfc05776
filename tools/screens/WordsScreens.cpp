// The Your words pane at the main window's page size: empty, many learned words with the search
// field (some switched off, one under the pointer), the add row open with text, noted words, a
// search without a match, and the proof card's held-out and weekly variants.
#include "Screens.h"

#include "core/state/tests/EngineStandIn.h"
#include "shell/tray/tests/TrayFixtures.h"

#include <core/dictation/Vocabulary.h>
#include <engine/supervisor/EngineIdentity.h>
#include <shell/panes/words/AddRow.h>
#include <shell/panes/words/AddToggle.h>
#include <shell/panes/words/LearnedWordsView.h>
#include <shell/panes/words/TermRow.h>
#include <typing/corrections/CorrectionServices.h>
#include <ui/widgets/controls/WellField.h>

#include <tasks/Tasks.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

using ravlo::screens::Stage;
using ravlo::shell::CheckedOnYourWords;
using ravlo::shell::LearnedWordsView;
using ravlo::shell::WeeklySeries;

constexpr int kPageWidth = 736; // the main window less its sidebar
constexpr int kPageHeight = 660;

// Vocabulary takes a toast by reference, so one has to exist. This one drops each call, and no
// toast is drawn while a picture is made.
class SilentToast final : public ravlo::LearnedToast {
public:
    void show(const QString &, const QString &, bool) override {}
};

// One record serves both engine replies, though candidatesReply reads only the two spellings and
// the context. The lists below fill it by position, so reordering these fields would silently swap
// values such as enabled and pinned.
struct Word {
    QString heard;
    QString meant;
    bool enabled = true;
    bool pinned = false;
    int count = 1;
    QStringList context;
};

std::string json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Builds the engine's answer to "dictionary". The active figure is counted from the enabled words
// rather than passed in, so it agrees with the list: fewWords gives 4 terms with "post gress" off,
// hence active 3, and manyWords gives 12 terms and active 10.
std::string dictionaryReply(const std::vector<Word> &terms)
{
    QJsonArray list;
    qint64 active = 0;
    for (const Word &w : terms) {
        QJsonObject term{{"heard", w.heard},   {"meant", w.meant},     {"count", w.count},
                         {"pinned", w.pinned}, {"enabled", w.enabled}, {"reason", "fixed"}};
        // The two keys go together and are left out for a word without context; in manyWords only
        // "sequel" and "rebase" carry them.
        if (!w.context.isEmpty()) {
            term.insert("gated", true);
            term.insert("context", QJsonArray::fromStringList(w.context));
        }
        list.append(term);
        active += w.enabled ? 1 : 0;
    }
    return json({{"ok", true}, {"terms", list}, {"active", active}});
}

// Builds the answer to "term_candidates". Count and reason are fixed here, so a count set on a
// Word passed in has no effect.
std::string candidatesReply(const std::vector<Word> &candidates)
{
    QJsonArray list;
    for (const Word &w : candidates) {
        QJsonObject candidate{{"heard", w.heard}, {"meant", w.meant}, {"count", 1}, {"reason", "noted"}};
        if (!w.context.isEmpty())
            candidate.insert("context", QJsonArray::fromStringList(w.context));
        list.append(candidate);
    }
    return json({{"ok", true}, {"candidates", list}});
}

std::vector<Word> fewWords()
{
    return {
        {QStringLiteral("cube and he's"), QStringLiteral("Kubernetes"), true, false, 3},
        {QStringLiteral("jason"), QStringLiteral("JSON"), true, false, 1},
        {QStringLiteral("kay"), QStringLiteral("Kay"), true, true, 1},
        {QStringLiteral("post gress"), QStringLiteral("Postgres"), false, false, 2},
    };
}

std::vector<Word> manyWords()
{
    std::vector<Word> words = fewWords();
    const std::vector<Word> more{
        {QStringLiteral("sequel"), QStringLiteral("SQL"), true, false, 4, {QStringLiteral("query")}},
        {QStringLiteral("grafana"), QStringLiteral("Grafana"), true, false, 1},
        {QStringLiteral("engine x"), QStringLiteral("nginx"), false, false, 1},
        {QStringLiteral("to do"), QStringLiteral("TODO"), true, false, 2},
        {QStringLiteral("mister nakamura"), QStringLiteral("Mr Nakamura"), true, false, 1},
        {QStringLiteral("rebase"),
         QStringLiteral("rebase"),
         true,
         false,
         1,
         {QStringLiteral("git"), QStringLiteral("branch")}},
        {QStringLiteral("slack"), QStringLiteral("Slack"), true, true, 1},
        {QStringLiteral("lint er"), QStringLiteral("linter"), true, false, 1},
    };
    // The four words of fewWords stay in front, so "jason", which the "many" shot looks up, is in
    // this list too.
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

std::vector<Word> noted()
{
    return {
        {QStringLiteral("rust c"), QStringLiteral("rustc"), true, false, 1, {QStringLiteral("cargo")}},
        {QStringLiteral("cooper"), QStringLiteral("Kuper"), true, false, 1},
        {QStringLiteral("oh auth"),
         QStringLiteral("OAuth"),
         true,
         false,
         1,
         {QStringLiteral("token"), QStringLiteral("login")}},
    };
}

// Eight entries, of which the third and sixth are empty, so the pictures also show a series with
// gaps.
const WeeklySeries &weeks()
{
    static const WeeklySeries series{6.8, 6.1, std::nullopt, 5.2, 4.4, std::nullopt, 3.5, 2.9};
    return series;
}

// Filled by position in the shots below. Whatever is left out stays empty, and the height falls
// back to the page's.
struct Setup {
    std::vector<Word> terms;
    std::vector<Word> candidates;
    std::optional<WeeklySeries> previewWeeks;
    std::optional<CheckedOnYourWords> previewChecked;
    int height = kPageHeight; // taller than the page to show what lies below its fold
};

// The pane over a state and a vocabulary of its own, whose lists an engine stand-in answers; all
// of them outlive the pane.
class WordsShot : public QWidget {
public:
    WordsShot(Stage &stage, const Setup &setup) : state_(stage.clock())
    {
        engine_ = std::make_unique<ravlo::testing::EngineStandIn>(state_->supervisor().socketPath().toStdString());
        ravlo::EngineIdentity::shared().setPid(::getpid());
        engine_->reply(QStringLiteral("dictionary"), dictionaryReply(setup.terms));
        engine_->reply(QStringLiteral("term_candidates"), candidatesReply(setup.candidates));
        vocabulary_ = std::make_unique<ravlo::Vocabulary>(*state_, stage.clock(), sessions_, toast_);
        // Connected before the pane exists, so that no answer to the pane's own refresh can be
        // missed by waitForLists.
        QObject::connect(vocabulary_.get(), &ravlo::Vocabulary::termCandidatesChanged, this, [this] { ++lists_; });
        pane_ = new LearnedWordsView(*state_, *vocabulary_, setup.previewWeeks, setup.previewChecked, this);
        // A fixed locale keeps number and date formats the same whatever the machine is set to.
        pane_->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        resize(kPageWidth, setup.height);
        pane_->resize(size());
    }

    // The pane goes first, then what its requests went to.
    ~WordsShot() override
    {
        // The pane is a child of this widget, but the base class would delete it only after the
        // members are gone, while it still refers to the state and the vocabulary. Deleting it
        // here also takes it off the child list, so it is not deleted twice.
        delete pane_;
        // Requests still running on the pools may use the vocabulary and the engine, so they
        // finish before either is reset.
        ravlo::waitForPools();
        vocabulary_.reset();
        engine_.reset();
        ravlo::EngineIdentity::shared().setPid(std::nullopt);
    }

    LearnedWordsView &pane() { return *pane_; }
    // Waits for the refresh the pane asked for when it came on screen.
    void waitForLists()
    {
        // The counter starts at construction, so this returns at once if the lists have already
        // arrived.
        ravlo::screens::waitFor([this] { return lists_ > 0; });
    }

private:
    ravlo::shell::testing::TrayState state_;
    std::unique_ptr<ravlo::testing::EngineStandIn> engine_;
    ravlo::NoCorrectionSessions sessions_;
    SilentToast toast_;
    std::unique_ptr<ravlo::Vocabulary> vocabulary_;
    LearnedWordsView *pane_ = nullptr;
    int lists_ = 0;
};

// Showing comes first because it sets off the refresh that is waited for. The clock then runs 2 s
// so the pane is at rest before `then` acts, and 2 s more so that what `then` started is over as
// well.
std::unique_ptr<QWidget> shot(Stage &stage, const Setup &setup,
                              const std::function<void(Stage &, LearnedWordsView &)> &then = {})
{
    auto made = std::make_unique<WordsShot>(stage, setup);
    made->show();
    made->waitForLists();
    stage.advance(2.0);
    if (then)
        then(stage, made->pane());
    stage.advance(2.0);
    return made;
}

} // namespace

RAVLO_SCREENS(wordsScreens)
{
    const QString name = QStringLiteral("words");
    const auto add = [&book, &name](const char *state, Setup setup,
                                    std::function<void(Stage &, LearnedWordsView &)> then = {}) {
        // The setup and the action are captured by value, since both are locals that end before
        // the shot is made.
        book.add(ravlo::screens::Shot{name, QString::fromLatin1(state),
                                      [setup, then](Stage &stage) { return shot(stage, setup, then); }, true, 0});
    };
    add("empty", {});
    add("many", {manyWords(), {}, weeks(), std::nullopt}, [](Stage &stage, LearnedWordsView &pane) {
        if (ravlo::shell::TermRow *row = pane.termRow(QStringLiteral("jason")))
            stage.hover(row);
    });
    add("adding", {fewWords(), {}, weeks(), std::nullopt}, [](Stage &, LearnedWordsView &pane) {
        // The toggle opens the row before its fields are filled. Nothing is submitted, so the
        // picture shows the text still being entered.
        pane.addToggle()->click();
        pane.addRow()->heardField()->setText(QStringLiteral("oh auth"));
        pane.addRow()->meantField()->setText(QStringLiteral("OAuth"));
    });
    add("noted", {fewWords(), noted(), weeks(), std::nullopt, 980});
    add("nomatch", {manyWords(), {}, weeks(), std::nullopt},
        [](Stage &, LearnedWordsView &pane) { pane.setQuery(QStringLiteral("zebra")); });
    // The pane gets both the weekly series and the checked figures here; the "weekly" shot passes
    // the series alone.
    add("heldout", {fewWords(), {}, weeks(), CheckedOnYourWords{0.2, 0.15, 1234, std::nullopt}});
    add("weekly", {fewWords(), {}, weeks(), std::nullopt});
}
