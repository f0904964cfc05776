// The History pane at the main window's page size: empty with recordings kept and not kept, a
// search without matches, the dictations grouped by day, a row open, a row under correction, and a
// recording the engine did not transcribe, with its "Retry" and while it is retried.
#include "Screens.h"

#include "shell/tray/tests/TrayFixtures.h"

#include <clipboard/fake/FakeClipboard.h>
#include <core/state/KeptRecording.h>
#include <shell/panes/history/HistoryActions.h>
#include <shell/panes/history/HistoryView.h>

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using ravlo::screens::Stage;
using ravlo::shell::HistoryView;

constexpr qint64 kNow = 1'781'085'600; // 12:00 on 10 June 2026 in Berlin, the wall time of every picture
constexpr int kPageWidth = 736;        // the main window less its sidebar
constexpr int kPageHeight = 660;

ravlo::FakeClipboard &clipboard()
{
    static auto *made = new ravlo::FakeClipboard; // made after the application, kept for the run
    return *made;
}

// Actions that change nothing: the pictures show the pane, not the engine.
class StillActions final : public ravlo::shell::HistoryActions {
public:
    void reportCorrection(const QString &, const QString &, std::function<void()>) override {}
    void discard(const QString &, std::function<void()>) override {}
};

ravlo::HistoryEntry dictation(const QString &id, const QString &text, std::optional<QString> app, qint64 secondsAgo,
                              double latencyS, bool edited = false)
{
    ravlo::HistoryEntry entry;
    entry.id = id;
    entry.text = text;
    entry.appName = std::move(app);
    entry.date = QDateTime::fromSecsSinceEpoch(kNow - secondsAgo);
    entry.latencyS = latencyS;
    entry.edited = edited;
    return entry;
}

QList<ravlo::HistoryEntry> dictations()
{
    return {
        dictation(QStringLiteral("u1"),
                  QStringLiteral("Let's move the weekly review to Thursday at ten and send the agenda round before "
                                 "lunch, so that everyone can add their points and we keep the meeting short."),
                  QStringLiteral("Mousepad"), 420, 0.6),
        dictation(QStringLiteral("u2"), QStringLiteral("Thanks, that works for me. See you on Thursday."),
                  QStringLiteral("Thunderbird"), 5400, 0.4, true),
        dictation(QStringLiteral("u3"),
                  QStringLiteral("The deployment finished without errors; the new nodes joined "
                                 "the cluster."),
                  std::nullopt, 86400, 0.9),
        dictation(QStringLiteral("u4"), QStringLiteral("Remind me to call Kay about the invoice."),
                  QStringLiteral("FeatherPad"), 90000, 0.3),
        dictation(QStringLiteral("u5"), QStringLiteral("Draft: quarterly numbers look better than expected."),
                  QStringLiteral("Mousepad"), 400000, 1.2),
    };
}

// The dictations with a recording the engine did not transcribe on top, kept to retry.
QList<ravlo::HistoryEntry> withRecording(bool retrying)
{
    QList<ravlo::HistoryEntry> list = dictations();
    ravlo::HistoryEntry kept = dictation(QStringLiteral("local-1"), QString(), QStringLiteral("Mousepad"), 120, 0);
    kept.local = true;
    kept.recording = std::make_shared<const ravlo::KeptRecording>();
    kept.retrying = retrying;
    list.prepend(kept);
    return list;
}

// The pane over a state of its own; the state and the actions outlive the pane.
class HistoryShot : public QWidget {
public:
    HistoryShot(Stage &stage, const QList<ravlo::HistoryEntry> &history, bool retainAudio) : state_(stage.clock())
    {
        ravlo::Settings settings = state_->settings();
        settings.retainAudio = retainAudio;
        state_->setSettings(settings);
        state_->setHistory(history);
        pane_ = new HistoryView(*state_, actions_, stage.clock(), clipboard(), this);
        pane_->setCalendar(QTimeZone("Europe/Berlin"), QLocale(QLocale::English, QLocale::UnitedKingdom));
        resize(kPageWidth, kPageHeight);
        pane_->resize(size());
    }

    // The pane goes first: it gives its history watch back to the state, which goes after it.
    ~HistoryShot() override { delete pane_; }

    HistoryView &pane() { return *pane_; }

private:
    ravlo::shell::testing::TrayState state_;
    StillActions actions_;
    HistoryView *pane_ = nullptr;
};

std::unique_ptr<QWidget> shot(Stage &stage, const QList<ravlo::HistoryEntry> &history, bool retainAudio,
                              const std::function<void(HistoryView &)> &then = {})
{
    stage.clock().setWallNow(std::chrono::system_clock::from_time_t(kNow));
    auto made = std::make_unique<HistoryShot>(stage, history, retainAudio);
    made->show();
    if (then)
        then(made->pane());
    stage.advance(2.0);
    return made;
}

} // namespace

RAVLO_SCREENS(historyScreens)
{
    const QString name = QStringLiteral("history");
    const auto add = [&book, &name](const char *state, QList<ravlo::HistoryEntry> history, bool retainAudio,
                                    std::function<void(HistoryView &)> then = {}) {
        book.add(ravlo::screens::Shot{
            name, QString::fromLatin1(state),
            [history, retainAudio, then](Stage &stage) { return shot(stage, history, retainAudio, then); }, true, 0});
    };
    add("empty", {}, true);
    add("empty-not-kept", {}, false);
    add("no-match", dictations(), true, [](HistoryView &pane) { pane.setQuery(QStringLiteral("zebra")); });
    add("grouped", dictations(), true);
    add("open", dictations(), true, [](HistoryView &pane) { pane.clickRow(QStringLiteral("u2")); });
    add("correcting", dictations(), true, [](HistoryView &pane) {
        pane.clickRow(QStringLiteral("u1"));
        pane.startCorrection(QStringLiteral("u3"));
    });
    add("not-transcribed", withRecording(false), true);
    add("retrying", withRecording(true), true);
}
