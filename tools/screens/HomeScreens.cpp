// The Home pane at the main window's page width, tall enough to show it whole: empty (no
// history, no weeks), a week of dictations with the weekly fix rates, learned and noted words
// and the bars grown, and the same during a dictation (the aura listening).
#include "Screens.h"

#include "core/state/tests/EngineStandIn.h"
#include "shell/tray/tests/TrayFixtures.h"

#include <core/dictation/Vocabulary.h>
#include <engine/supervisor/EngineIdentity.h>
#include <shell/panes/home/HomeColumn.h>
#include <shell/panes/home/HomePane.h>
#include <typing/corrections/CorrectionServices.h>

#include <tasks/Tasks.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QScrollArea>

#include <chrono>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

using ravlo::screens::Stage;
using ravlo::shell::HomePane;
using ravlo::shell::WeeklySeries;

constexpr qint64 kNow = 1'781'085'600; // 12:00 on 10 June 2026 in Berlin, the wall time of every picture
constexpr int kPageWidth = 736;        // the main window less its sidebar

class SilentToast final : public ravlo::LearnedToast {
public:
    void show(const QString &, const QString &, bool) override {}
};

ravlo::HistoryEntry dictation(const QString &id, const QString &text, std::optional<QString> app, qint64 secondsAgo,
                              double durationS)
{
    ravlo::HistoryEntry entry;
    entry.id = id;
    entry.text = text;
    entry.appName = std::move(app);
    entry.date = QDateTime::fromSecsSinceEpoch(kNow - secondsAgo);
    entry.durationS = durationS;
    return entry;
}

// A week of dictating: something on most days, the most today.
QList<ravlo::HistoryEntry> week()
{
    const qint64 day = 86400;
    const QString meeting = QStringLiteral(
        "Let's move the weekly review to Thursday at ten and send the agenda round before lunch, so that everyone "
        "can add their points and we keep the meeting short.");
    const QString notes = QStringLiteral("Notes from the call with Kay: the invoice goes out on Monday, the new nodes "
                                         "join the cluster next week, and the quarterly numbers look better.");
    return {
        dictation(QStringLiteral("u1"), meeting, QStringLiteral("Mousepad"), 420, 14),
        dictation(QStringLiteral("u2"), QStringLiteral("Thanks, that works for me. See you on Thursday."),
                  QStringLiteral("Thunderbird"), 3000, 4),
        dictation(QStringLiteral("u3"), notes, std::nullopt, 5400, 12),
        dictation(QStringLiteral("u4"), meeting + QLatin1Char(' ') + notes, QStringLiteral("FeatherPad"), 9000, 25),
        dictation(QStringLiteral("y1"), notes + QLatin1Char(' ') + notes, QStringLiteral("Mousepad"), day + 600, 20),
        dictation(QStringLiteral("y2"), meeting, QStringLiteral("Mousepad"), 2 * day, 12),
        dictation(QStringLiteral("y3"), notes, QStringLiteral("Thunderbird"), 4 * day, 10),
        dictation(QStringLiteral("y4"), meeting + QLatin1Char(' ') + meeting, QStringLiteral("Mousepad"), 5 * day, 22),
        dictation(QStringLiteral("y5"), QStringLiteral("Remind me to call Kay about the invoice."), std::nullopt,
                  6 * day, 3),
    };
}

const WeeklySeries &eightWeeks()
{
    static const WeeklySeries weeks{6.8, 6.1, std::nullopt, 5.2, 4.4, 4.6, 3.5, 2.9};
    return weeks;
}

constexpr char kDictionary[] =
    R"({"ok":true,"active":7,"terms":[)"
    R"({"heard":"kubernetes","meant":"Kubernetes","count":3,"pinned":false,"enabled":true,"reason":"fixed"},)"
    R"({"heard":"kay","meant":"Kay","count":2,"pinned":false,"enabled":true,"reason":"name"},)"
    R"({"heard":"ravlo","meant":"RAVLO","count":5,"pinned":true,"enabled":true,"reason":"fixed"},)"
    R"({"heard":"post gress","meant":"Postgres","count":2,"pinned":false,"enabled":false,"reason":"fixed"},)"
    R"({"heard":"feather pad","meant":"FeatherPad","count":2,"pinned":false,"enabled":true,"reason":"fixed"},)"
    R"({"heard":"thunder bird","meant":"Thunderbird","count":2,"pinned":false,"enabled":true,"reason":"fixed"},)"
    R"({"heard":"mouse pad","meant":"Mousepad","count":2,"pinned":false,"enabled":true,"reason":"fixed"},)"
    R"({"heard":"grafana","meant":"Grafana","count":2,"pinned":false,"enabled":true,"reason":"fixed"}]})";
constexpr char kCandidates[] = R"({"ok":true,"candidates":[{"heard":"jira","meant":"Jira","count":1,"reason":"once"},)"
                               R"({"heard":"okr","meant":"OKR","count":1,"reason":"once"}]})";

// The pane over a state and a vocabulary of its own, with an engine stand-in on the state's
// socket that answers the vocabulary's refresh; all of them outlive the pane.
class HomeShot : public QWidget {
public:
    HomeShot(Stage &stage, const QList<ravlo::HistoryEntry> &history, std::optional<WeeklySeries> weeks, bool learned)
        : state_(stage.clock()),
          engine_(std::make_unique<ravlo::testing::EngineStandIn>(state_->supervisor().socketPath().toStdString()))
    {
        // Shown but never mapped: on a real display the window system's expose would come at its
        // own time, and the aura of the today card follows whether its window is really seen.
        setAttribute(Qt::WA_DontShowOnScreen);
        ravlo::EngineIdentity::shared().setPid(::getpid());
        if (learned) {
            engine_->reply(QStringLiteral("dictionary"), kDictionary);
            engine_->reply(QStringLiteral("term_candidates"), kCandidates);
        }
        state_->setHistory(history);
        vocabulary_ = std::make_unique<ravlo::Vocabulary>(*state_, stage.clock(), sessions_, toast_);
        pane_ = new HomePane(
            *state_, *vocabulary_, [](ravlo::Pane) {}, stage.clock(), std::move(weeks), this);
        pane_->setCalendar(QTimeZone("Europe/Berlin"), QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    // The pane goes first: it gives its history watch back to the state, which goes after it.
    ~HomeShot() override
    {
        delete pane_;
        vocabulary_.reset();
        engine_.reset();
        ravlo::EngineIdentity::shared().setPid(std::nullopt);
    }

    HomePane &pane() { return *pane_; }
    ravlo::AppState &state() { return *state_; }
    // Until the engine has answered the pane's refresh of the vocabulary and the answers are in:
    // the pane's questions have reached the engine, and a refresh asked after them has ended
    // (the engine answers both alike), then whatever is still on its way is let in.
    void waitForRefresh()
    {
        ravlo::screens::waitFor([this] {
            return engine_->count(QStringLiteral("dictionary")) > 0 &&
                   engine_->count(QStringLiteral("term_candidates")) > 0;
        });
        const auto refreshed = std::make_shared<bool>(false);
        vocabulary_->refreshDictionary([refreshed] { *refreshed = true; });
        ravlo::screens::waitFor([refreshed] { return *refreshed; });
        ravlo::waitForPools();
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    // As tall as the page is.
    void fit()
    {
        const int height = pane_->scrollArea()->widget()->heightForWidth(kPageWidth);
        resize(kPageWidth, height);
        pane_->resize(size());
    }

private:
    ravlo::shell::testing::TrayState state_;
    std::unique_ptr<ravlo::testing::EngineStandIn> engine_;
    ravlo::NoCorrectionSessions sessions_;
    SilentToast toast_;
    std::unique_ptr<ravlo::Vocabulary> vocabulary_;
    HomePane *pane_ = nullptr;
};

std::unique_ptr<QWidget> shot(Stage &stage, const QList<ravlo::HistoryEntry> &history,
                              std::optional<WeeklySeries> weeks, bool learned, bool dictating)
{
    stage.clock().setWallNow(std::chrono::system_clock::from_time_t(kNow));
    auto made = std::make_unique<HomeShot>(stage, history, std::move(weeks), learned);
    made->fit();
    made->show();
    made->waitForRefresh();
    if (dictating)
        made->state().setStrellState(ravlo::StrellState::listening());
    stage.advance(3.0);
    made->fit();
    stage.advance(0.1);
    return made;
}

} // namespace

RAVLO_SCREENS(homeScreens)
{
    const QString name = QStringLiteral("home");
    const auto add = [&book, &name](const char *state, QList<ravlo::HistoryEntry> history,
                                    std::optional<WeeklySeries> weeks, bool learned, bool dictating) {
        book.add(ravlo::screens::Shot{name, QString::fromLatin1(state),
                                      [history, weeks, learned, dictating](Stage &stage) {
                                          return shot(stage, history, weeks, learned, dictating);
                                      },
                                      true, 0});
    };
    add("empty", {}, WeeklySeries{}, false, false);
    add("week", week(), eightWeeks(), true, false);
    add("dictating", week(), eightWeeks(), true, true);
}
