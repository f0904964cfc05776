// The main window's content at its first size (980 × 660): the frame on each of the nine panes
// with the engine ready, both grants and twelve noted words (the count badge on Your words); the
// footer while something needs a look; the pointer over a row that is not selected; and the
// Dictation and Model pages registered in the frame, as the application registers them (the
// other shots show the settings panes' header alone).
#include "Screens.h"

#include "core/state/tests/EngineStandIn.h"
#include "shell/tray/tests/TrayFixtures.h"

#include <clipboard/fake/FakeClipboard.h>
#include <core/dictation/Vocabulary.h>
#include <engine/supervisor/EngineIdentity.h>
#include <settings/panes/dictation/DictationSettings.h>
#include <settings/panes/model/ModelSettingsView.h>
#include <settings/window/SettingsView.h>
#include <settings/window/Sidebar.h>
#include <settings/window/SidebarRow.h>
#include <shell/panes/history/HistoryActions.h>
#include <typing/corrections/CorrectionServices.h>

#include <tasks/Tasks.h>
#include <testing/WaitUntil.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using ravlo::Pane;
using ravlo::screens::Stage;
using ravlo::settings::SettingsView;

constexpr qint64 kNow = 1'781'085'600; // 12:00 on 10 June 2026 in Berlin

class SilentToast final : public ravlo::LearnedToast {
public:
    void show(const QString &, const QString &, bool) override {}
};

class NoActions final : public ravlo::shell::HistoryActions {
public:
    void reportCorrection(const QString &, const QString &, std::function<void()>) override {}
    void discard(const QString &, std::function<void()>) override {}
};

std::string candidates(int count)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += (i ? "," : "") + std::string(R"({"heard":"noted)") + std::to_string(i) + R"(","meant":"Noted)" +
                std::to_string(i) + R"(","count":1,"reason":"corrected once"})";
    return R"({"ok":true,"candidates":[)" + list + "]}";
}

QList<ravlo::HistoryEntry> dictations()
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(kNow);
    using ravlo::shell::testing::entry;
    return {
        entry(QStringLiteral("u1"),
              QStringLiteral("Let's move the weekly review to Thursday at ten and send the agenda round before lunch."),
              QStringLiteral("Mousepad"), now, 420),
        entry(QStringLiteral("u2"), QStringLiteral("Thanks, that works for me. See you on Thursday."),
              QStringLiteral("Thunderbird"), now, 3000),
        entry(QStringLiteral("u3"), QStringLiteral("Remind me to call Kay about the invoice."), std::nullopt, now,
              86400 + 600),
    };
}

// The frame over a state, a vocabulary and an engine stand-in of its own, all outliving it.
class FrameShot : public QWidget {
public:
    FrameShot(Stage &stage, Pane pane, bool ready, int noted, bool pages)
        : state_(stage.clock()),
          engine_(std::make_unique<ravlo::testing::EngineStandIn>(state_->supervisor().socketPath().toStdString()))
    {
        stage.clock().setWallNow(std::chrono::system_clock::from_time_t(kNow));
        ravlo::EngineIdentity::shared().setPid(::getpid());
        engine_->reply(QStringLiteral("status"),
                       ready ? R"({"ok":true,"ready":true})" : R"({"ok":true,"ready":false})");
        engine_->reply(QStringLiteral("term_candidates"), candidates(noted));
        state_.trusted = true;
        state_.microphone = ready;
        state_->refreshPermissions();
        state_->setHistory(dictations());
        state_->setMainPane(pane);
        vocabulary_ = std::make_unique<ravlo::Vocabulary>(*state_, stage.clock(), sessions_, toast_);
        bool answered = false;
        state_->refreshStatus([&answered] { answered = true; });
        bool refreshed = false;
        vocabulary_->refreshDictionary([&refreshed] { refreshed = true; });
        ravlo::waitUntil([&] { return answered && refreshed; });

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new SettingsView(
            ravlo::settings::PageSources{*state_, *vocabulary_, actions_, stage.clock(), clipboard_}, this);
        layout->addWidget(view_);
        if (pages) {
            ravlo::AppState &state = *state_;
            view_->registerPage(Pane::dictation, [&state](QWidget *parent) {
                return std::make_unique<ravlo::settings::DictationSettings>(state, parent);
            });
            view_->registerPage(Pane::model, [&state](QWidget *parent) {
                return std::make_unique<ravlo::settings::ModelSettingsView>(state, 1.8, parent);
            });
        }
        resize(SettingsView::kMinimumSize);
        // Shown (the pages come on screen and start what they start when shown), but never mapped
        // on the display, so that the pictures are the same with and without one.
        setAttribute(Qt::WA_DontShowOnScreen);
        show();
        ravlo::waitForPools();
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
        stage.advance(3.0);
    }

    // The frame goes first: its pages give their history watch back to the state.
    ~FrameShot() override
    {
        delete view_;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ravlo::waitForPools();
        vocabulary_.reset();
        engine_.reset();
        ravlo::EngineIdentity::shared().setPid(std::nullopt);
    }

    SettingsView &view() { return *view_; }

private:
    ravlo::shell::testing::TrayState state_;
    std::unique_ptr<ravlo::testing::EngineStandIn> engine_;
    ravlo::NoCorrectionSessions sessions_;
    SilentToast toast_;
    NoActions actions_;
    ravlo::FakeClipboard clipboard_;
    std::unique_ptr<ravlo::Vocabulary> vocabulary_;
    SettingsView *view_ = nullptr;
};

void add(ravlo::screens::Book &book, const QString &state, Pane pane, bool ready, int noted,
         std::optional<Pane> hover = std::nullopt, bool pages = false)
{
    book.add(ravlo::screens::Shot{QStringLiteral("mainwindow"), state,
                                  [pane, ready, noted, hover, pages](Stage &stage) -> std::unique_ptr<QWidget> {
                                      auto shot = std::make_unique<FrameShot>(stage, pane, ready, noted, pages);
                                      if (hover)
                                          stage.hover(shot->view().sidebar().row(*hover));
                                      return shot;
                                  },
                                  true, 0});
}

} // namespace

RAVLO_SCREENS(windowScreens)
{
    for (const Pane pane : ravlo::kAllPanes)
        add(book, ravlo::paneTitle(pane).toLower().replace(QLatin1Char(' '), QLatin1Char('-')), pane, true, 12);
    add(book, QStringLiteral("needs-a-look"), Pane::home, false, 0);
    add(book, QStringLiteral("hover"), Pane::general, true, 0, Pane::history);
    add(book, QStringLiteral("dictation-page"), Pane::dictation, true, 0, std::nullopt, true);
    add(book, QStringLiteral("model-page"), Pane::model, true, 0, std::nullopt, true);
}
