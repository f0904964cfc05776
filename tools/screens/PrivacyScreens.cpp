// The Privacy settings page at the width of a settings page: the standard edition (with the
// diagnostics switch), the enterprise edition (nothing is measured), and the page after all
// recordings were deleted ("Deleted 12 recordings").
#include "Screens.h"

#include "core/state/tests/EngineStandIn.h"
#include "shell/tray/tests/TrayFixtures.h"

#include <engine/supervisor/EngineIdentity.h>
#include <launcher/fake/FakeLauncher.h>
#include <settings/panes/privacy/PrivacySettings.h>
#include <shell/acknowledgements/AcknowledgementsSource.h>

#include <tasks/Tasks.h>

#include <QCoreApplication>

#include <memory>

#include <unistd.h>

namespace {

using ravlo::Edition::Kind;
using ravlo::screens::Stage;
using ravlo::settings::PrivacySettings;

constexpr int kPageWidth = 640; // a settings page inside the main window's frame

class NoDocument final : public ravlo::shell::DocumentReader {
public:
    std::optional<QByteArray> read() override { return std::nullopt; }
};

// The page over a state of its own, with an engine stand-in on the state's socket that answers
// "prune_audio" with 12 recordings removed; all of them outlive the page.
class PrivacyShot : public QWidget {
public:
    PrivacyShot(Stage &stage, Kind edition)
        : state_(stage.clock()),
          engine_(std::make_unique<ravlo::testing::EngineStandIn>(state_->supervisor().socketPath().toStdString())),
          acknowledgements_(std::make_unique<NoDocument>(), QString())
    {
        ravlo::EngineIdentity::shared().setPid(::getpid());
        engine_->reply(QStringLiteral("prune_audio"), R"({"ok":true,"removed":12})");
        page_ = new PrivacySettings(*state_, acknowledgements_, launcher_, edition, this);
    }
    ~PrivacyShot() override
    {
        delete page_;
        engine_.reset();
        ravlo::EngineIdentity::shared().setPid(std::nullopt);
    }

    PrivacySettings &page() { return *page_; }
    void fit()
    {
        resize(kPageWidth, page_->heightForWidth(kPageWidth));
        page_->resize(size());
    }

private:
    ravlo::shell::testing::TrayState state_;
    std::unique_ptr<ravlo::testing::EngineStandIn> engine_;
    ravlo::shell::AcknowledgementsSource acknowledgements_;
    ravlo::FakeLauncher launcher_;
    PrivacySettings *page_ = nullptr;
};

std::unique_ptr<QWidget> shot(Stage &stage, Kind edition, bool deleted)
{
    auto made = std::make_unique<PrivacyShot>(stage, edition);
    made->fit();
    made->show();
    if (deleted) {
        QFuture<void> deletion = made->page().deleteRecordings();
        ravlo::screens::waitFor([&] { return deletion.isFinished(); });
    }
    stage.advance(1.0);
    made->fit();
    stage.advance(1.0);
    return made;
}

} // namespace

RAVLO_SCREENS(privacyScreens)
{
    book.add(QStringLiteral("privacy"), QStringLiteral("standard"),
             [](Stage &stage) { return shot(stage, Kind::Standard, false); });
    book.add(QStringLiteral("privacy"), QStringLiteral("enterprise"),
             [](Stage &stage) { return shot(stage, Kind::Enterprise, false); });
    book.add(QStringLiteral("privacy"), QStringLiteral("deleted"),
             [](Stage &stage) { return shot(stage, Kind::Standard, true); });
}
