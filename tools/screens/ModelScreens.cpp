// The Model settings page at the settings' content width: reading memory, with a report (and the
// "Rest it now" row), and with tight memory; the kept-words card measuring, without enough
// dictations, with changes and without; the storage section with only its switch, with space to
// free, freeing, and after a prune.
#include "Screens.h"

#include "core/state/tests/EngineStandIn.h"
#include "shell/tray/tests/TrayFixtures.h"

#include <engine/supervisor/EngineIdentity.h>
#include <settings/kit/SettingsAction.h>
#include <settings/kit/SettingsSection.h>
#include <settings/panes/model/KeptResult.h>
#include <settings/panes/model/ModelSettingsView.h>
#include <settings/panes/model/StorageSection.h>
#include <ui/widgets/buttons/TonalButton.h>

#include <tasks/Tasks.h>

#include <QVBoxLayout>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using ravlo::screens::Stage;
using ravlo::settings::KeptResult;
using ravlo::settings::ModelSettingsView;
using ravlo::settings::StorageSection;

constexpr int kWidth = 600;      // the settings' content width
constexpr double kModelGb = 1.8; // the shipped model of the pictures

using Replies = std::map<QString, std::string>;

// An engine that takes requests and never answers them: they stay on their way. Its connections
// are reset when it goes, which ends the requests at once.
class SilentEngine {
public:
    explicit SilentEngine(const std::string &path) : path_(path)
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
        ::unlink(path.c_str());
        [[maybe_unused]] const int bound = ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        [[maybe_unused]] const int listening = ::listen(listener_, 16);
    }
    ~SilentEngine()
    {
        ::close(listener_);
        ::unlink(path_.c_str());
    }
    SilentEngine(const SilentEngine &) = delete;
    SilentEngine &operator=(const SilentEngine &) = delete;

private:
    std::string path_;
    int listener_ = -1;
};

// A view of the page over a state of its own, whose requests an engine stand-in answers; the
// state and the engine outlive the view.
class ModelShot : public QWidget {
public:
    ModelShot(Stage &stage, const Replies &replies) : state_(stage.clock())
    {
        ravlo::EngineIdentity::shared().setPid(::getpid());
        engine_ = std::make_unique<ravlo::testing::EngineStandIn>(socketPath());
        for (const auto &[op, reply] : replies)
            engine_->reply(op, reply);
        // The shot takes the view's height at the page's width, not the height of its narrowest form.
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSizeConstraint(QLayout::SetNoConstraint);
    }

    ~ModelShot() override
    {
        delete view_;
        silent_.reset();
        ravlo::waitForPools();
        engine_.reset();
        ravlo::EngineIdentity::shared().setPid(std::nullopt);
    }

    ravlo::AppState &state() { return *state_; }

    void place(QWidget *view)
    {
        view_ = view;
        layout()->addWidget(view);
        resize(kWidth, 100);
        show();
    }

    // The answers to what the view has asked so far have been handled.
    void settleRequests(const std::function<bool()> &done = {})
    {
        if (done)
            ravlo::screens::waitFor(done);
        ravlo::waitForPools();
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    int count(const QString &op) const { return engine_ ? engine_->count(op) : 0; }
    void reply(const QString &op, const std::string &json) { engine_->reply(op, json); }

    // From now on the engine takes requests and leaves them unanswered.
    void silence()
    {
        engine_.reset();
        silent_ = std::make_unique<SilentEngine>(socketPath());
    }

    // Fits the shot to its view's height at the page's width.
    void fit()
    {
        layout()->activate();
        resize(kWidth, heightForWidth(kWidth));
    }

private:
    std::string socketPath() { return state_->supervisor().socketPath().toStdString(); }

    ravlo::shell::testing::TrayState state_;
    std::unique_ptr<ravlo::testing::EngineStandIn> engine_;
    std::unique_ptr<SilentEngine> silent_;
    QWidget *view_ = nullptr;
};

std::string report(double totalGb, double availableGb)
{
    return QString::asprintf(R"({"ok":true,"current":"q8","machine":{"chip":"AMD Ryzen 7 7840U","total_ram_gb":%g,)"
                             R"("available_ram_gb":%g},"options":[{"key":"q4","label":"Fast","serving_peak_gb":1.2},)"
                             R"({"key":"q8","label":"Precise","serving_peak_gb":2.6}]})",
                             totalGb, availableGb)
        .toStdString();
}

const std::string kKeptSome = R"({"ok":true,"enough_data":true,"kept_percent":97.26,"words":480,"changed_words":12})";
const std::string kKeptAll = R"({"ok":true,"enough_data":true,"kept_percent":100,"words":1264,"changed_words":0})";
const std::string kNotEnough = R"({"ok":true,"enough_data":false})";

std::string storage(double gb)
{
    return QString::asprintf(R"({"ok":true,"reclaimable_gb":%g})", gb).toStdString();
}

// The whole page once the report, the kept-words card and the storage section have been answered.
std::unique_ptr<QWidget> page(Stage &stage, const Replies &replies, bool resident)
{
    auto shot = std::make_unique<ModelShot>(stage, replies);
    shot->state().setAppModelResident(resident);
    auto *pane = new ModelSettingsView(shot->state(), kModelGb);
    shot->place(pane);
    const bool reported = replies.count(QStringLiteral("precision")) &&
                          replies.at(QStringLiteral("precision")).find("machine") != std::string::npos;
    shot->settleRequests([&] {
        return !reported || (pane->keptResult() && !pane->keptResult()->isLoading() && shot->count("storage") > 0);
    });
    stage.advance(2.0);
    shot->fit();
    return shot;
}

// The kept-words card in its section, as the page shows it; without an answer it is measuring.
std::unique_ptr<QWidget> kept(Stage &stage, const std::optional<std::string> &accuracy)
{
    auto shot = std::make_unique<ModelShot>(stage, Replies{});
    if (accuracy)
        shot->reply(QStringLiteral("accuracy"), *accuracy);
    else
        shot->silence();
    auto *section = new ravlo::settings::SettingsSection(QStringLiteral("How often you correct it"));
    auto *row = new QWidget;
    auto *padding = new QVBoxLayout(row);
    padding->setContentsMargins(18, 16, 18, 16);
    auto *card = new KeptResult(shot->state());
    padding->addWidget(card);
    section->addRow(row);
    shot->place(section);
    if (accuracy)
        shot->settleRequests([&] { return !card->isLoading(); });
    stage.advance(2.0);
    shot->fit();
    return shot;
}

enum class Prune { none, unanswered, freed };

// The storage section over `reclaimable` GB, before, during or after freeing it.
std::unique_ptr<QWidget> storageShot(Stage &stage, double reclaimable, Prune prune)
{
    auto shot = std::make_unique<ModelShot>(stage, Replies{{QStringLiteral("storage"), storage(reclaimable)}});
    auto *section = new StorageSection(shot->state());
    shot->place(section);
    shot->settleRequests([&] { return shot->count("storage") > 0; });
    if (prune == Prune::unanswered) {
        shot->silence();
        section->actionRow()->button()->click();
    } else if (prune == Prune::freed) {
        shot->reply(QStringLiteral("prune_models"), R"({"ok":true,"freed_gb":1.5})");
        shot->reply(QStringLiteral("storage"), storage(0));
        section->actionRow()->button()->click();
        shot->settleRequests([&] { return !section->isBusy(); });
    }
    stage.advance(2.0);
    shot->fit();
    return shot;
}

} // namespace

RAVLO_SCREENS(modelScreens)
{
    const auto add = [&book](const char *view, const char *state,
                             std::function<std::unique_ptr<QWidget>(Stage &)> make) {
        book.add(
            ravlo::screens::Shot{QString::fromLatin1(view), QString::fromLatin1(state), std::move(make), true, 24});
    };
    add("model", "reading", [](Stage &stage) {
        return page(stage, {{QStringLiteral("precision"), R"({"ok":false,"error":"starting"})"}}, false);
    });
    add("model", "report", [](Stage &stage) {
        return page(stage,
                    {{QStringLiteral("precision"), report(32, 14.2)},
                     {QStringLiteral("accuracy"), kKeptSome},
                     {QStringLiteral("storage"), storage(1.24)}},
                    true);
    });
    add("model", "tight", [](Stage &stage) {
        return page(stage,
                    {{QStringLiteral("precision"), report(8, 1.1)},
                     {QStringLiteral("accuracy"), kKeptAll},
                     {QStringLiteral("storage"), storage(0)}},
                    false);
    });
    add("kept", "measuring", [](Stage &stage) { return kept(stage, std::nullopt); });
    add("kept", "notenough", [](Stage &stage) { return kept(stage, kNotEnough); });
    add("kept", "changed", [](Stage &stage) { return kept(stage, kKeptSome); });
    add("kept", "unchanged", [](Stage &stage) { return kept(stage, kKeptAll); });
    add("storage", "switch", [](Stage &stage) { return storageShot(stage, 0, Prune::none); });
    add("storage", "freeable", [](Stage &stage) { return storageShot(stage, 2.345, Prune::none); });
    add("storage", "freeing", [](Stage &stage) { return storageShot(stage, 2.345, Prune::unanswered); });
    add("storage", "freed", [](Stage &stage) { return storageShot(stage, 2.345, Prune::freed); });
}
