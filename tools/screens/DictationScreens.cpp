// The Dictation settings page at the width of a settings page: a voice being learned (the
// engine holds one, so "Forget my voice" shows) and a voice check with nothing learned yet (no
// Forget row); every other control at its default.
#include "Screens.h"

#include "core/state/tests/EngineStandIn.h"
#include "shell/tray/tests/TrayFixtures.h"

#include <engine/supervisor/EngineIdentity.h>
#include <settings/panes/dictation/DictationSettings.h>

#include <tasks/Tasks.h>

#include <QCoreApplication>

#include <memory>

#include <unistd.h>

namespace {

using ravlo::screens::Stage;
using ravlo::settings::DictationSettings;

constexpr int kPageWidth = 640; // a settings page inside the main window's frame

// The page over a state of its own, with an engine stand-in on the state's socket that answers
// "speaker_status" with `status`; both outlive the page.
class DictationShot : public QWidget {
public:
    DictationShot(Stage &stage, const std::string &status)
        : state_(stage.clock()),
          engine_(std::make_unique<ravlo::testing::EngineStandIn>(state_->supervisor().socketPath().toStdString()))
    {
        ravlo::EngineIdentity::shared().setPid(::getpid());
        engine_->reply(QStringLiteral("speaker_status"), status);
        page_ = new DictationSettings(*state_, this);
    }
    ~DictationShot() override
    {
        delete page_;
        engine_.reset();
        ravlo::EngineIdentity::shared().setPid(std::nullopt);
    }

    void fit()
    {
        resize(kPageWidth, page_->heightForWidth(kPageWidth));
        page_->resize(size());
    }
    // Until the page has applied the engine's voice status.
    void waitForVoice()
    {
        ravlo::screens::waitFor([this] { return page_->voice().has_value(); });
        ravlo::waitForPools();
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }

private:
    ravlo::shell::testing::TrayState state_;
    std::unique_ptr<ravlo::testing::EngineStandIn> engine_;
    DictationSettings *page_ = nullptr;
};

std::unique_ptr<QWidget> shot(Stage &stage, const std::string &status)
{
    auto made = std::make_unique<DictationShot>(stage, status);
    made->fit();
    made->show();
    made->waitForVoice();
    stage.advance(1.0);
    made->fit();
    stage.advance(1.0);
    return made;
}

} // namespace

RAVLO_SCREENS(dictationScreens)
{
    const auto add = [&book](const char *state, std::string status) {
        book.add(QStringLiteral("dictation"), QString::fromLatin1(state),
                 [status](Stage &stage) { return shot(stage, status); });
    };
    add("learning", R"({"ok":true,"enabled":true,"enrolled":true,"active":false,"clips":4,"required":20})");
    add("unlearned", R"({"ok":true,"enabled":true,"enrolled":false,"active":false,"clips":0,"required":0})");
}
