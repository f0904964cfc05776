// The tray panel in each of its situations: signed out, the engine starting, waking up with a
// job message and failed, setup not finished (both grants missing), learning paused, ready
// with its figures, recent rows, learned words and the "Free" button, with an empty history,
// a row open, listening, writing, and with the fn card (the system opening the emoji picker on
// fn, which no Linux desktop does; the card is drawn anyway). And the home window, the same
// content in a window of its own, over a state on fakes that an engine stand-in calls ready.
#include "Screens.h"

#include "core/state/tests/EngineStandIn.h"
#include "shell/tray/tests/TrayFixtures.h"

#include <clipboard/fake/FakeClipboard.h>
#include <engine/supervisor/EngineIdentity.h>
#include <screens/fake/FakeScreens.h>
#include <shell/tray/HomeWindow.h>
#include <shell/tray/MenuBarView.h>
#include <shell/tray/PanelFacts.h>

#include <tasks/Tasks.h>

#include <QDateTime>
#include <QImage>

#include <chrono>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

using ravlo::screens::Stage;
using ravlo::shell::MenuBarView;
using ravlo::shell::PanelFacts;

constexpr qint64 kNow = 1'760'000'000; // the wall time of every picture, in seconds

ravlo::FakeClipboard &clipboard()
{
    static auto *made = new ravlo::FakeClipboard; // made after the application, kept for the run
    return *made;
}

QDateTime now()
{
    return QDateTime::fromSecsSinceEpoch(kNow);
}

ravlo::HistoryEntry dictation(const QString &id, const QString &text, std::optional<QString> app, qint64 secondsAgo)
{
    ravlo::HistoryEntry entry;
    entry.id = id;
    entry.text = text;
    entry.appName = std::move(app);
    entry.date = now().addSecs(-secondsAgo);
    return entry;
}

ravlo::DictionaryTerm term(const char *heard, const char *meant, bool enabled)
{
    ravlo::DictionaryTerm t;
    t.heard = QString::fromUtf8(heard);
    t.meant = QString::fromUtf8(meant);
    t.enabled = enabled;
    return t;
}

// Ready, with a day of dictations behind it.
PanelFacts ready()
{
    PanelFacts facts;
    ravlo::EngineStatus status;
    status.ready = true;
    status.lifecycle.resident = true;
    facts.status = status;
    facts.permissions = ravlo::Permissions{true, true, false};
    facts.todayWords = 1234;
    facts.wordsPerMinute = QStringLiteral("142");
    facts.modelMemoryGb = 1.8;
    facts.history = {
        dictation(QStringLiteral("u1"),
                  QStringLiteral("Let's move the weekly review to Thursday at ten and send the agenda round before "
                                 "lunch, so that everyone can add their points and we keep the meeting short."),
                  QStringLiteral("Mousepad"), 95),
        dictation(QStringLiteral("u2"), QStringLiteral("Thanks, that works for me."), QStringLiteral("Thunderbird"),
                  4000),
        dictation(QStringLiteral("u3"),
                  QStringLiteral("The deployment finished without errors; the new nodes joined the cluster."),
                  std::nullopt, 90000),
        dictation(QStringLiteral("u4"), QStringLiteral("Not shown: the fourth."), QStringLiteral("Mousepad"), 200000),
    };
    ravlo::DictionaryReply dictionary;
    dictionary.active = 12;
    dictionary.terms = {term("corvanel", "Corvanel", true), term("ravlo", "RAVLO", true), term("q", "queue", false),
                        term("kubernetes", "Kubernetes", true), term("tuesday", "Tuesday", true)};
    facts.dictionary = dictionary;
    return facts;
}

ravlo::EngineStatus status(bool ready, const QString &message = {}, std::optional<QString> error = {})
{
    ravlo::EngineStatus s;
    s.ready = ready;
    s.job.message = message;
    s.loadError = std::move(error);
    return s;
}

// The view of `facts`, at rest (its transitions and the orb's entrance over), on the stage's
// clock at the pictures' wall time; `then` acts on it once it has been drawn.
std::unique_ptr<QWidget> panel(Stage &stage, const PanelFacts &facts,
                               const std::function<void(MenuBarView &)> &then = {})
{
    stage.clock().setWallNow(std::chrono::system_clock::from_time_t(kNow));
    const QImage icon(QStringLiteral(RAVLO_SCREENS_APP_ICON));
    auto view = std::make_unique<MenuBarView>(facts, stage.clock(), clipboard(), icon);
    view->relayout();
    stage.advance(2.0);
    if (then) {
        then(*view);
        stage.advance(2.0);
        view->relayout();
    }
    return view;
}

// What the home window stands on: a state on fakes (an engine stand-in on its socket answers
// that it is ready), learned words, a clipboard and one screen. A base of the shot, so that
// they are made before the window and go after it.
struct HomeWindowParts {
    explicit HomeWindowParts(Stage &stage)
        : state(stage.clock()),
          engine(std::make_unique<ravlo::testing::EngineStandIn>(state->supervisor().socketPath().toStdString()))
    {
        ravlo::EngineIdentity::shared().setPid(::getpid());
        engine->reply(QStringLiteral("status"), R"({"ok":true,"ready":true})");
        screens.setScreens(
            {ravlo::FakeScreens::screen(QStringLiteral("eDP-1"), QRect(0, 0, 1280, 800), QRect(0, 28, 1280, 772))});
    }
    ~HomeWindowParts()
    {
        ravlo::waitForPools(); // the state's round trips end before the engine and the state go
        engine.reset();
        ravlo::EngineIdentity::shared().setPid(std::nullopt);
    }

    ravlo::shell::testing::TrayState state;
    std::unique_ptr<ravlo::testing::EngineStandIn> engine;
    ravlo::shell::testing::FakeLearnedWords words;
    ravlo::FakeScreens screens;
};

class HomeWindowShot : private HomeWindowParts, public ravlo::shell::HomeWindow {
public:
    explicit HomeWindowShot(Stage &stage)
        : HomeWindowParts(stage), HomeWindow(*state, words, clipboard(), screens, [](const QString &) {})
    {
        // Shown but never mapped: the picture does not wait on the window system.
        setAttribute(Qt::WA_DontShowOnScreen);
    }

    // The grants and the engine's answer are in, and the window shows the dictations (each
    // taking a second for every 2.4 words, 144 a minute) and the learned words of `facts`.
    void fill(const PanelFacts &facts)
    {
        state->refreshPermissions();
        const auto answered = std::make_shared<bool>(false);
        state->refreshStatus([answered] { *answered = true; });
        ravlo::screens::waitFor([answered] { return *answered; });
        QList<ravlo::HistoryEntry> history = facts.history;
        for (ravlo::HistoryEntry &entry : history)
            entry.durationS = entry.text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() / 2.4;
        state->setHistory(history);
        words.setDictionary(facts.dictionary);
    }
};

std::unique_ptr<QWidget> homeWindow(Stage &stage)
{
    stage.clock().setWallNow(std::chrono::system_clock::from_time_t(kNow));
    auto window = std::make_unique<HomeWindowShot>(stage);
    window->fill(ready());
    window->show();
    stage.advance(2.0);
    window->view()->relayout();
    return window;
}

RAVLO_SCREENS(trayPanelScreens)
{
    const QString name = QStringLiteral("traypanel");
    const auto add = [&book, &name](const char *state, std::function<PanelFacts()> facts,
                                    std::function<void(MenuBarView &)> then = {}) {
        book.add(name, QString::fromLatin1(state),
                 [facts, then](Stage &stage) -> std::unique_ptr<QWidget> { return panel(stage, facts(), then); });
    };

    add("signed-out", [] {
        PanelFacts facts = ready();
        facts.signedIn = false;
        return facts;
    });
    add("starting", [] {
        PanelFacts facts = ready();
        facts.status.reset();
        facts.appModelResident = false;
        return facts;
    });
    add("waking-up", [] {
        PanelFacts facts = ready();
        facts.status = status(false, QStringLiteral("Loading the speech model into memory, step 2 of 3: reading the "
                                                    "weights from disk"));
        return facts;
    });
    add("something-went-wrong", [] {
        PanelFacts facts = ready();
        facts.status = status(false, {},
                              QStringLiteral("The speech model could not be loaded: the file models/granite/model.bin "
                                             "is damaged."));
        return facts;
    });
    add("setup-not-finished", [] {
        PanelFacts facts = ready();
        facts.permissions = {};
        return facts;
    });
    add("learning-paused", [] {
        PanelFacts facts = ready();
        facts.permissions.accessibilityStale = true;
        return facts;
    });
    add("ready", ready);
    add("ready-empty", [] {
        PanelFacts facts = ready();
        facts.history.clear();
        facts.todayWords = 0;
        facts.wordsPerMinute = QStringLiteral("—");
        facts.dictionary.reset();
        facts.status->lifecycle.resident = false;
        return facts;
    });
    add("row-open", ready, [](MenuBarView &view) { view.toggle(QStringLiteral("u1")); });
    add("listening", [] {
        PanelFacts facts = ready();
        facts.strellState = ravlo::StrellState::listening();
        return facts;
    });
    add("listening-live-typing", [] {
        PanelFacts facts = ready();
        facts.strellState = ravlo::StrellState::speaking();
        facts.transcribesInAppBuild = true;
        facts.dictatingInto = QStringLiteral("Mousepad");
        return facts;
    });
    add("writing", [] {
        PanelFacts facts = ready();
        facts.strellState = ravlo::StrellState::transcribing();
        return facts;
    });
    add("fn-card", [] {
        PanelFacts facts = ready();
        facts.globeUse = ravlo::GlobeKey::Use::emoji;
        return facts;
    });

    book.add(QStringLiteral("homewindow"), QStringLiteral("ready"), homeWindow);
}

} // namespace
