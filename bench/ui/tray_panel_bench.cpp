// Opening the tray panel: the view built from a set of facts with 200 history entries (the
// state's history after a busy day), laid out, and its first picture drawn offscreen the way
// its window draws it (into an image of its size, children included). The time of an opening
// is the GUI thread's CPU time for it (the view is built and drawn there alone; the process
// also holds the idle worker threads of the libraries the state links, whose spinning is not the
// panel's); the figure is the 95th percentile of the openings.
//
// Run it on request, never as a test; it pins itself to one core:
//     build/bench/ui/tray_panel_bench
// It prints one line, for example
//     tray panel: build and first paint with 200 entries p95 6.10 ms, p50 5.80 ms (target 16 ms: 0.38x)

#include "UiBench.h"

#include <clipboard/fake/FakeClipboard.h>
#include <clock/fake/ManualClock.h>
#include <shell/tray/MenuBarView.h>
#include <shell/tray/PanelFacts.h>
#include <ui/motion/UiClock.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using namespace ravlo::bench;

constexpr int kWarmUps = 10;
constexpr int kOpenings = 200;
constexpr int kEntries = 200;
constexpr double kTargetMilliseconds = 16.0;

// A ready panel over a day of dictations into a few applications, with learned words and a
// resident model.
ravlo::shell::PanelFacts busyDay(const QDateTime &now)
{
    using namespace ravlo;
    shell::PanelFacts facts;
    EngineStatus status;
    status.ready = true;
    status.lifecycle.resident = true;
    facts.status = status;
    facts.permissions = Permissions{true, true, false};
    facts.todayWords = 4812;
    facts.wordsPerMinute = QStringLiteral("138");
    facts.modelMemoryGb = 1.8;
    const QString apps[] = {QStringLiteral("Mousepad"), QStringLiteral("Firefox"), QStringLiteral("Terminal")};
    for (int i = 0; i < kEntries; ++i) {
        HistoryEntry entry;
        entry.id = QStringLiteral("u%1").arg(i);
        entry.text = QStringLiteral("Dictation %1: let's move the weekly review to Thursday at ten and send the "
                                    "agenda round before lunch so that everyone can add their points.")
                         .arg(i);
        entry.appName = apps[i % 3];
        entry.date = now.addSecs(-120 * (i + 1));
        facts.history << entry;
    }
    DictionaryReply dictionary;
    dictionary.active = 12;
    for (const char *word : {"Corvanel", "RAVLO", "Kubernetes", "Thursday"}) {
        DictionaryTerm term;
        term.heard = QString::fromLatin1(word).toLower();
        term.meant = QString::fromLatin1(word);
        term.enabled = true;
        dictionary.terms.push_back(term);
    }
    facts.dictionary = dictionary;
    return facts;
}

} // namespace

int main(int argc, char **argv)
{
    pinToOneCore();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_FONT_DPI", "96", 1);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    QApplication app(argc, argv);
    ravlo::ManualClock clock;
    clock.setWallNow(std::chrono::system_clock::from_time_t(1'760'000'000));
    ravlo::ui::installUiClock(clock);
    ravlo::FakeClipboard clipboard;
    const ravlo::shell::PanelFacts facts = busyDay(QDateTime::fromSecsSinceEpoch(1'760'000'000));

    const auto open = [&] {
        ravlo::shell::MenuBarView view(facts, clock, clipboard);
        QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        view.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    };
    for (int i = 0; i < kWarmUps; ++i)
        open();
    std::vector<double> times;
    times.reserve(kOpenings);
    for (int i = 0; i < kOpenings; ++i) {
        const double before = threadCpuSeconds();
        open();
        times.push_back((threadCpuSeconds() - before) * 1000.0);
        QCoreApplication::processEvents(); // the deferred deletions of the last opening
    }
    const double p95 = percentile(times, 0.95);
    std::printf("tray panel: build and first paint with %d entries p95 %.2f ms, p50 %.2f ms (target %g ms: %.2fx)\n",
                kEntries, p95, percentile(times, 0.5), kTargetMilliseconds, p95 / kTargetMilliseconds);

    ravlo::ui::installUiClock(ravlo::Clock::system());
    return 0;
}
