// The main window's content panes: switching to each of them, and a keystroke in the History
// search. A switch builds the pane afresh over a state with 200 history entries and 50 learned
// words, lays it out at the window's size and draws its first picture offscreen the way its
// window draws it (into an image of its size, children included). A keystroke sets the next
// query of a word typed letter by letter into the History pane's search over the same 200
// entries, and the shown pane shows, lays out and draws the new rows while the old ones go (what
// the event loop does after the keystroke, before the next one). The time of each is the GUI
// thread's CPU time for it (the process also holds the idle worker threads of the libraries the state links, whose
// spinning is not the pane's); the figure is the 95th percentile.
//
// The frame's switches go through SettingsView::go() in the main window's content at 980 × 660, shown offscreen, to
// each of the nine panes from another one: the old page's picture taken for its fade, the new page built, and the
// whole window drawn with the new page at the end of its entrance.
//
// Run it on request, never as a test; it pins itself to one core:
//     build/bench/ui/content_panes_bench
// It prints one line per measure, for example
//     switch to History: build and first paint, 200 entries, p95 18.2 ms, p50 17.5 ms (target 33 ms: 0.55x)

#include "UiBench.h"

#include "core/state/tests/EngineStandIn.h"
#include "core/state/tests/FakeComponents.h"

#include <clipboard/fake/FakeClipboard.h>
#include <clock/fake/ManualClock.h>
#include <base/Preferences.h>
#include <core/dictation/Vocabulary.h>
#include <core/state/AccountState.h>
#include <core/state/AppState.h>
#include <engine/supervisor/EngineIdentity.h>
#include <launcher/fake/FakeLauncher.h>
#include <screens/fake/FakeScreens.h>
#include <settings/window/PageArea.h>
#include <settings/window/SettingsPages.h>
#include <settings/window/SettingsView.h>
#include <shell/acknowledgements/AcknowledgementsSource.h>
#include <shell/acknowledgements/DocumentReader.h>
#include <shell/panes/commands/CommandsView.h>
#include <shell/panes/history/HistoryActions.h>
#include <shell/panes/history/HistoryView.h>
#include <shell/panes/home/HomePane.h>
#include <shell/panes/words/LearnedWordsView.h>
#include <typing/corrections/CorrectionServices.h>
#include <ui/motion/UiClock.h>
#include <ui/widgets/surfaces/PageInEffect.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace ravlo::bench;

using namespace ravlo;

constexpr int kWarmUps = 5;
constexpr int kSwitches = 60;
constexpr int kEntries = 200;
constexpr int kTerms = 50;
constexpr double kSwitchTargetMs = 33.0;
constexpr double kKeystrokeTargetMs = 2.0;
constexpr qint64 kNow = 1'781'085'600;
const QSize kPageSize(736, 660);

void report(const char *what, const std::vector<double> &times, double target)
{
    const double p95 = percentile(times, 0.95);
    std::printf("%s p95 %.2f ms, p50 %.2f ms (target %g ms: %.2fx)\n", what, p95, percentile(times, 0.5), target,
                p95 / target);
    std::fflush(stdout);
}

// Milliseconds of the GUI thread's CPU for each run of `step`, after a few runs to warm up; the
// events a run leaves (deferred deletions) are handled between runs, outside the measure.
std::vector<double> measure(int runs, const std::function<void(int)> &step)
{
    for (int i = 0; i < kWarmUps; ++i) {
        step(i);
        QCoreApplication::processEvents();
    }
    std::vector<double> times;
    times.reserve(std::size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const double before = threadCpuSeconds();
        step(i);
        times.push_back((threadCpuSeconds() - before) * 1000.0);
        QCoreApplication::processEvents();
    }
    return times;
}

// A busy fortnight of dictations into a few applications, newest first.
QList<HistoryEntry> busyHistory()
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(kNow);
    const QString apps[] = {QStringLiteral("Mousepad"), QStringLiteral("Firefox"), QStringLiteral("Terminal")};
    QList<HistoryEntry> history;
    for (int i = 0; i < kEntries; ++i) {
        HistoryEntry entry;
        entry.id = QStringLiteral("u%1").arg(i);
        entry.text = QStringLiteral("Dictation %1: let's move the weekly review to Thursday at ten and send the "
                                    "agenda round before lunch so that everyone can add their points.")
                         .arg(i);
        entry.appName = apps[i % 3];
        entry.date = now.addSecs(-5400 * (i + 1));
        history << entry;
    }
    return history;
}

// Reports and removals go nowhere: the benchmark only opens the panes.
class NoActions final : public shell::HistoryActions {
public:
    void reportCorrection(const QString &, const QString &, std::function<void()>) override {}
    void discard(const QString &, std::function<void()>) override {}
};

// The engine's answers for a user of some months: 50 learned words (a few switched off), a few
// noted ones, and twelve weeks of fix rates.
std::string dictionaryReply()
{
    std::string terms;
    for (int i = 0; i < kTerms; ++i) {
        const std::string n = std::to_string(i);
        terms += (i ? "," : "") + std::string(R"({"heard":"word)") + n + R"(","meant":"Word)" + n +
                 R"(","count":2,"pinned":false,"enabled":)" + (i % 7 ? "true" : "false") +
                 R"(,"reason":"corrected twice","context":["meeting","agenda"]})";
    }
    return R"({"ok":true,"active":)" + std::to_string(kTerms) + R"(,"terms":[)" + terms + "]}";
}

std::string candidatesReply()
{
    std::string candidates;
    for (int i = 0; i < 8; ++i)
        candidates += (i ? "," : "") + std::string(R"({"heard":"noted)") + std::to_string(i) + R"(","meant":"Noted)" +
                      std::to_string(i) + R"(","count":1,"reason":"corrected once","context":["report"]})";
    return R"({"ok":true,"candidates":[)" + candidates + "]}";
}

// A state object on fakes, nothing started, holding the busy history, with its vocabulary read
// from an engine stand-in.
class BenchState {
public:
    explicit BenchState(Clock &clock)
        : preferences_(std::make_unique<Preferences>(folder_.filePath("config/preferences.json")))
    {
        testing::FakeComponents fakes(folder_, preferences_.get());
        fakes.components.account = std::make_unique<AccountState>(AccountState::State::signedIn);
        state_ = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        state_->setHistory(busyHistory());
        engine_ = std::make_unique<testing::EngineStandIn>(state_->supervisor().socketPath().toStdString());
        engine_->reply(QStringLiteral("dictionary"), dictionaryReply());
        engine_->reply(QStringLiteral("term_candidates"), candidatesReply());
        EngineIdentity::shared().setPid(::getpid());
        vocabulary_ = std::make_unique<Vocabulary>(*state_, clock, sessions_, toast_);
        bool read = false;
        vocabulary_->refreshDictionary([&read] { read = true; });
        QElapsedTimer waited;
        waited.start();
        while (!read && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (!vocabulary_->dictionary() || vocabulary_->dictionary()->terms.size() != std::size_t(kTerms)) {
            std::fprintf(stderr, "content_panes_bench: the vocabulary did not arrive from the stand-in\n");
            std::exit(1);
        }
    }
    ~BenchState()
    {
        vocabulary_.reset();
        state_.reset();
    }
    AppState &operator*() { return *state_; }
    Vocabulary &vocabulary() { return *vocabulary_; }

private:
    class NoToast final : public LearnedToast {
    public:
        void show(const QString &, const QString &, bool) override {}
    };

    QTemporaryDir folder_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<testing::EngineStandIn> engine_;
    NoCorrectionSessions sessions_;
    NoToast toast_;
    std::unique_ptr<Vocabulary> vocabulary_;
};

// Twelve weeks of fix rates, falling, with a gap.
shell::WeeklySeries previewWeeks()
{
    return {6.1, 5.4, 5.0, std::nullopt, 4.2, 3.9, 3.5, 3.3, 3.0, 2.6, 2.4, 2.1};
}

// What the event loop does after a change of a shown page, before it draws: the new parts shown
// (a widget added to a shown layout shows by a queued call) and the layouts that follow, in a few
// rounds, since a round's layouts may ask for more (the scroll range of a longer page makes more
// rows). Without it the new rows would be neither shown nor laid out when drawn.
void settleLayouts()
{
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

// Lays `page` out at the window's size and draws its first picture.
void firstPaint(QWidget &page)
{
    page.resize(kPageSize);
    page.ensurePolished();
    QImage target(page.size(), QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    page.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
}

// Milliseconds of the GUI thread's CPU for each switch of `frame` to `pane` by go(), from `from`; the switch back,
// the end of the transitions and the deletion of the page left happen between runs, outside the measure.
std::vector<double> measureSwitch(settings::SettingsView &frame, ManualClock &clock, Pane from, Pane pane)
{
    const auto rest = [&clock] {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QImage target(frame.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    times.reserve(std::size_t(kSwitches));
    for (int i = 0; i < kWarmUps + kSwitches; ++i) {
        frame.go(from);
        rest();
        const double before = threadCpuSeconds();
        frame.go(pane);
        if (ui::PageInEffect *entrance = frame.pageArea().entrance())
            entrance->setProgress(1.0);
        target.fill(Qt::transparent);
        frame.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        const double after = threadCpuSeconds();
        if (i >= kWarmUps)
            times.push_back((after - before) * 1000.0);
        rest();
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    pinToOneCore();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_FONT_DPI", "96", 1);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    QApplication app(argc, argv);
    ManualClock clock;
    clock.setWallNow(std::chrono::system_clock::from_time_t(kNow));
    ui::installUiClock(clock);
    FakeClipboard clipboard;
    NoActions actions;
    BenchState state(clock);
    const QTimeZone zone("Europe/Berlin");
    const QLocale locale(QLocale::English, QLocale::UnitedStates);

    report("switch to History: build and first paint, 200 entries,",
           measure(kSwitches,
                   [&](int) {
                       shell::HistoryView page(*state, actions, clock, clipboard);
                       page.setCalendar(zone, locale);
                       firstPaint(page);
                   }),
           kSwitchTargetMs);
    report("switch to Home: build and first paint, 200 entries, 50 words,",
           measure(kSwitches,
                   [&](int) {
                       shell::HomePane page(
                           *state, state.vocabulary(), [](Pane) {}, clock, previewWeeks());
                       page.setCalendar(zone, locale);
                       firstPaint(page);
                   }),
           kSwitchTargetMs);
    report("switch to Your words: build and first paint, 50 words,",
           measure(kSwitches,
                   [&](int) {
                       shell::LearnedWordsView page(*state, state.vocabulary(), previewWeeks());
                       firstPaint(page);
                   }),
           kSwitchTargetMs);
    report("switch to Commands: build and first paint,",
           measure(kSwitches,
                   [&](int) {
                       shell::CommandsView page;
                       firstPaint(page);
                   }),
           kSwitchTargetMs);

    {
        settings::SettingsView frame(settings::PageSources{*state, state.vocabulary(), actions, clock, clipboard});
        // The settings pages as the application registers them.
        FakeLauncher launcher;
        FakeScreens screens;
        shell::AcknowledgementsSource acknowledgements(std::make_unique<shell::FileDocumentReader>(QString()),
                                                       QString());
        settings::registerSettingsPages(frame, settings::SettingsPageServices{*state, launcher, Telemetry::logOnly(),
                                                                              [](const QString &) {}, screens, nullptr,
                                                                              acknowledgements});
        frame.resize(settings::SettingsView::kMinimumSize);
        frame.show();
        QCoreApplication::processEvents();
        for (const Pane pane : kAllPanes) {
            const Pane from = pane == Pane::account ? Pane::privacy : Pane::account;
            const QByteArray what =
                QStringLiteral("frame: go to %1, build and first paint,").arg(paneTitle(pane)).toUtf8();
            report(what.constData(), measureSwitch(frame, clock, from, pane), kSwitchTargetMs);
        }
    }

    // The search: "thursday" typed and rubbed out again, one letter a keystroke.
    {
        shell::HistoryView page(*state, actions, clock, clipboard);
        page.setCalendar(zone, locale);
        page.resize(kPageSize);
        page.show();
        QCoreApplication::processEvents();
        const QString word = QStringLiteral("thursday");
        std::vector<QString> queries;
        for (int n = 1; n <= word.size(); ++n)
            queries.push_back(word.left(n));
        for (int n = int(word.size()) - 1; n >= 0; --n)
            queries.push_back(word.left(n));
        report("History search: one keystroke over 200 entries,",
               measure(int(queries.size()) * 6,
                       [&](int i) {
                           // The new rows shown and laid out, the last query's rows gone, the page drawn.
                           page.setQuery(queries[std::size_t(i) % queries.size()]);
                           settleLayouts();
                           QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                           page.repaint();
                       }),
               kKeystrokeTargetMs);
    }

    ui::installUiClock(Clock::system());
    return 0;
}
