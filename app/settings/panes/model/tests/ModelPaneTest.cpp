// The Model page over a state on fakes with an engine stand-in: the rest-time pushes, the memory
// report and what waits for it, and "Rest it now".
#include "ModelFixture.h"

#include <core/state/ConfigPushes.h>
#include <engine/protocol/EngineStatus.h>
#include <settings/kit/SettingsAction.h>
#include <settings/kit/SettingsSection.h>
#include <settings/panes/model/KeptResult.h>
#include <settings/panes/model/Legend.h>
#include <settings/panes/model/MemoryBar.h>
#include <settings/panes/model/ModelSettingsView.h>
#include <settings/panes/model/StorageSection.h>
#include <settings/panes/model/WaitingLine.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/controls/PillMenu.h>

#include <QAction>
#include <QMenu>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace ravlo::settings {
namespace {

using testing::waitFor;

// A push's rest times, plugged in and on battery; -1 for a value that is not a JSON integer.
using RestPair = std::pair<int, int>;

RestPair restPair(const QJsonObject &params)
{
    // Missing levels read as empty objects, so a push without rest times gives {-1, -1}.
    const QJsonObject lifecycle = params.value("config").toObject().value("lifecycle").toObject();
    const auto whole = [&lifecycle](const char *key) {
        const QJsonValue value = lifecycle.value(QLatin1String(key));
        // toInt() gives 0 for a fraction, so 300.5 fails the comparison and becomes -1; a string
        // such as "300" already fails isDouble().
        return value.isDouble() && value.toDouble() == value.toInt() ? value.toInt() : -1;
    };
    return {whole("idle_seconds_plugged_in"), whole("idle_seconds_on_battery")};
}

// The served option "q8" takes 2.6 GB, more than the 1.5 available, which is what makes the bar's
// tight line appear.
const std::string kReport = R"({"ok":true,"current":"q8",
    "machine":{"chip":"Ryzen 7 7840U","total_ram_gb":32,"available_ram_gb":1.5},
    "options":[{"key":"q4","label":"Fast","serving_peak_gb":1.2},{"key":"q8","label":"Precise","serving_peak_gb":2.6}]})";

// Adds the page under test to the fixture. The page refers to the state, so dropViews() lets
// dropState() destroy it first.
class ModelPaneTest : public testing::ModelFixture {
protected:
    void dropViews() override { pane.reset(); }

    // Showing the page is what sends "precision", so a test sets its replies before calling this.
    // 1.8 is the in-process model's footprint in GB.
    ModelSettingsView &open()
    {
        pane = std::make_unique<ModelSettingsView>(*state, 1.8);
        pane->resize(600, 900);
        pane->show();
        return *pane;
    }

    // Chooses the option `label` of `menu` as the user does.
    static void choose(ui::PillMenu *menu, const QString &label)
    {
        // Triggering the action takes the same path as a click in the menu. An unknown label
        // records a failure but does not stop the test.
        for (QAction *action : menu->menu()->actions())
            if (action->text() == label)
                return action->trigger();
        ADD_FAILURE() << "no option " << label.toStdString();
    }

    // Takes in every settings push, also one without rest times, so comparing the whole list
    // proves that nothing else was pushed.
    std::vector<RestPair> lifecyclePushes() const
    {
        std::vector<RestPair> pushes;
        for (const QJsonObject &params : paramsOf(QString::fromLatin1(ConfigPushes::kCommand)))
            pushes.push_back(restPair(params));
        return pushes;
    }

    std::unique_ptr<ModelSettingsView> pane;
};

TEST_F(ModelPaneTest, AppearingSendsOnlyTheReportRequestAndNeverPushesTheRestTimes)
{
    engine->reply("precision", kReport);
    open();
    // The kept card exists only after the report, and "accuracy" and "storage" follow it; waiting
    // for all three means the page has finished appearing.
    ASSERT_TRUE(waitFor([&] { return pane->keptResult() && engine->count("accuracy") && engine->count("storage"); }));
    // A push still under way would escape the checks for absence below, so outstanding requests
    // are finished first.
    drain();
    EXPECT_TRUE(lifecyclePushes().empty());
    EXPECT_EQ(engine->count("config_set"), 0);

    // Choosing "Never" on battery stores 14400 and sends it with the plugged-in value at once.
    choose(pane->onBatteryMenu(), QStringLiteral("Never"));
    EXPECT_EQ(state->settings().idleSecondsOnBattery, 14400);
    EXPECT_EQ(pane->onBatteryMenu()->currentLabel(), QStringLiteral("Never"));
    ASSERT_TRUE(waitFor([&] { return !lifecyclePushes().empty(); }));
    drain();
    // 300 is the plugged-in time nobody touched: one change sends the full pair, and sends it
    // once.
    EXPECT_EQ(lifecyclePushes(), std::vector<RestPair>({{300, 14400}}));
}

TEST_F(ModelPaneTest, AStoredRestTimeOutsideTheChoicesShowsNoLabelUntilOneIsChosen)
{
    Settings settings = state->settings();
    // Stored before the page is made, so this is the value the menu first shows. 120 s matches
    // none of the choices.
    settings.idleSecondsPluggedIn = 120;
    state->setSettings(settings);
    open();
    EXPECT_EQ(pane->pluggedInMenu()->currentLabel(), QString());
    choose(pane->pluggedInMenu(), QStringLiteral("15 minutes"));
    // 15 × 60 = 900.
    EXPECT_EQ(state->settings().idleSecondsPluggedIn, 900);
    EXPECT_EQ(pane->pluggedInMenu()->currentLabel(), QStringLiteral("15 minutes"));
}

// An engine that answers two settings pushes that reach it together in the wrong order, the
// later first, and applies each when it answers it (as two connections may be served). It holds
// its first push until a second one comes or the test releases it, and answers every later one
// at once. Other requests get {"ok":true}.
class ReorderingEngine {
public:
    explicit ReorderingEngine(const std::string &path) : path_(path)
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
        ::unlink(path.c_str());
        // The socket must be listening and the pipe open before the thread starts, since serve()
        // polls both at once.
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener_, 16) ||
            ::pipe2(wake_, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot listen at " + path);
        thread_ = std::thread([this] { serve(); });
    }
    ~ReorderingEngine()
    {
        // The order matters: a held push is answered so its sender does not keep waiting, the byte
        // wakes the endless poll, and the descriptors are closed only after the thread that uses
        // them has ended.
        release();
        const char stop = 's';
        [[maybe_unused]] const auto written = ::write(wake_[1], &stop, 1);
        thread_.join();
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        ::unlink(path_.c_str());
    }

    bool holding() const
    {
        const std::lock_guard lock(mutex_);
        return held_ >= 0;
    }
    // Answers the push held, if any.
    void release()
    {
        const std::lock_guard lock(mutex_);
        if (held_ >= 0)
            apply(held_, heldRequest_);
        // apply() has closed the connection, so forgetting it here keeps a second release() or a
        // later push from answering it again.
        held_ = -1;
    }
    // The pushes' rest times in the order the engine applied them.
    std::vector<RestPair> applied() const
    {
        const std::lock_guard lock(mutex_);
        return applied_;
    }

private:
    // Serves one connection at a time, one request line on each. A byte in the pipe, or any event
    // on the listener without POLLIN, ends the thread.
    void serve()
    {
        for (;;) {
            pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0 && errno == EINTR)
                continue;
            if (watched[1].revents || !(watched[0].revents & POLLIN))
                return;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            const QJsonObject request = QJsonDocument::fromJson(readLine(connection)).object();
            // Taken only after the request has been read, so a slow sender does not block
            // holding(), release() or applied() on the test's thread.
            const std::lock_guard lock(mutex_);
            if (request.value("op").toString() != QLatin1String(ConfigPushes::kCommand)) {
                answer(connection);
            } else if (!heldOnce_) {
                // Never reset, so only the first push is ever held, even after release().
                heldOnce_ = true;
                held_ = connection;
                heldRequest_ = request;
            } else if (held_ < 0) {
                apply(connection, request);
            } else {
                // The swap itself: with {60, 300} held and {60, 14400} arriving, the record
                // becomes {60, 14400}, {60, 300}, leaving the older pair in force.
                apply(connection, request);
                apply(held_, heldRequest_);
                held_ = -1;
            }
        }
    }

    // The caller must hold mutex_. The push is recorded before it is answered, so a sender that
    // waits for each answer finds its pushes recorded in the order sent.
    void apply(int connection, const QJsonObject &request)
    {
        applied_.push_back(restPair(request.value("params").toObject()));
        answer(connection);
    }

    static void answer(int connection)
    {
        static const char reply[] = "{\"ok\":true}\n";
        // The terminating null is left out of the length. MSG_NOSIGNAL turns a peer that has gone
        // into an error instead of a signal that would end the test process.
        [[maybe_unused]] const auto sent = ::send(connection, reply, sizeof reply - 1, MSG_NOSIGNAL);
        ::close(connection);
    }

    // A peer that closes early, or a failed read, returns what has come so far. If that does not
    // parse, the request is an empty object and serve() gives it the plain answer.
    static QByteArray readLine(int connection)
    {
        QByteArray line;
        char buffer[4096];
        while (!line.endsWith('\n')) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            line.append(buffer, count);
        }
        return line;
    }

    std::string path_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    bool heldOnce_ = false;
    // -1 means that no push is held; real descriptors are never negative.
    int held_ = -1;
    QJsonObject heldRequest_;
    std::vector<RestPair> applied_;
};

TEST_F(ModelPaneTest, TwoQuickChangesLeaveTheEngineWithTheLaterPair)
{
    engine.reset();
    ReorderingEngine reordering(state->supervisor().socketPath().toStdString());
    open();
    choose(pane->pluggedInMenu(), QStringLiteral("1 minute"));
    choose(pane->onBatteryMenu(), QStringLiteral("Never"));
    // Sent one after the other, the second waits for the first's answer; sent together, the
    // engine gets both and serves them out of order.
    ASSERT_TRUE(waitFor([&] {
        // Two ways to be ready: both pushes already applied, or the first held at the engine with
        // two still pending on the state's side. The second case needs the release below to go on.
        return reordering.applied().size() == 2 || (reordering.holding() && state->configPushes().pending() == 2);
    }));
    reordering.release();
    ASSERT_TRUE(waitFor([&] { return reordering.applied().size() == 2; }));
    // From 300 and 300, the first choice gives {60, 300} and the second {60, 14400}. The order is
    // the point, as the last pair applied is what the engine keeps.
    EXPECT_EQ(reordering.applied(), std::vector<RestPair>({{60, 300}, {60, 14400}}));
    // The page and its requests must finish while the local engine still serves; it is destroyed
    // at the end of this test, before TearDown() runs.
    pane.reset();
    waitForPools();
}

struct UnusableCase {
    const char *name;
    std::string reply;
};

TEST_F(ModelPaneTest, WithoutAReportTheMemorySectionAndReadingMemoryStandAloneAndNothingElseIsAsked)
{
    const std::vector<UnusableCase> cases{
        {"the engine refuses", R"({"ok":false,"error":"busy"})"},
        {"machine without options", R"({"ok":true,"machine":{"chip":"x"}})"},
        {"options not an array", R"({"ok":true,"machine":{},"options":{}})"},
    };
    for (const UnusableCase &c : cases) {
        engine->reply("precision", c.reply);
        open();
        ASSERT_TRUE(waitFor([&] { return engine->count("precision") > 0; })) << c.name;
        // The count rises when the request arrives, not when its reply is handled; draining gives
        // the unusable reply its chance to change the page.
        drain();
        EXPECT_FALSE(pane->report()) << c.name;
        EXPECT_TRUE(pane->showsPlaceholder()) << c.name;
        ASSERT_TRUE(pane->placeholder()) << c.name;
        EXPECT_TRUE(pane->placeholder()->isVisible()) << c.name;
        EXPECT_EQ(pane->placeholder()->text(), QStringLiteral("Reading memory…"));
        EXPECT_TRUE(pane->memorySection()->isVisible()) << c.name;
        EXPECT_FALSE(pane->keptResult()) << c.name;
        EXPECT_FALSE(pane->storageSection()) << c.name;
        // Comparing the full list also rules out "accuracy", "storage" and a settings push.
        EXPECT_EQ(ops(), std::vector<QString>({"precision"})) << c.name;
        pane.reset();
        // A new engine starts with no requests recorded, so the next case's wait and its list are
        // not met by this one's.
        remake(false);
    }

    // With the engine stopped the page looks the same.
    engine.reset();
    open();
    drain();
    EXPECT_TRUE(pane->placeholder()->isVisible());
    EXPECT_FALSE(pane->keptResult());
}

TEST_F(ModelPaneTest, AReportShowsTheBarTheKeptCardAndTheStorageSectionAndALaterOneReplacesIt)
{
    engine->reply("precision", kReport);
    engine->reply("accuracy", R"({"ok":true,"enough_data":true,"kept_percent":97.26,"words":480,"changed_words":12})");
    open();
    ASSERT_TRUE(waitFor([&] { return pane->keptResult() && !pane->keptResult()->isLoading(); }));
    EXPECT_FALSE(pane->placeholder());
    MemoryBar *bar = pane->memoryBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->chipText(), QStringLiteral("Ryzen 7 7840U"));
    EXPECT_EQ(bar->shownTotal(), QStringLiteral("32 GB"));
    // Depends on the build: the 1.8 given to open(), or the 2.6 of the served "q8". Both exceed
    // the 1.5 available, so the tight line is expected either way.
    const double ravlo = state->transcribesInAppBuild() ? 1.8 : 2.6;
    EXPECT_DOUBLE_EQ(pane->ravloGb(), ravlo);
    EXPECT_TRUE(bar->tightLine()->isVisible()) << "RAVLO takes more than the 1.5 GB available";
    // 97.26 is shown rounded to one decimal.
    EXPECT_EQ(pane->keptResult()->shownPercent(), QStringLiteral("97.3%"));
    EXPECT_EQ(pane->keptResult()->shownDetail(),
              QStringLiteral("12 words changed out of 480. Counted from your own edits, not a benchmark."));

    // Coming back asks again; the new report replaces the old one in the same bar.
    engine->reply("precision", R"({"ok":true,"machine":{"available_ram_gb":12},"options":[]})");
    pane->hide();
    pane->show();
    // report() is already set from the first reply, so the wait looks for the default chip name
    // that only the second one brings.
    ASSERT_TRUE(waitFor([&] { return pane->report() && pane->report()->machine.chip == "This computer"; }));
    EXPECT_EQ(pane->memoryBar(), bar);
    EXPECT_EQ(bar->shownTotal(), QStringLiteral("16 GB"));
    EXPECT_EQ(bar->othersLegend()->label(), QStringLiteral("4.0 GB used by other apps"));
    EXPECT_FALSE(bar->tightLine()->isVisible());
    drain();
}

TEST_F(ModelPaneTest, RestItNowIsOfferedWhileEitherModelIsLoaded)
{
    open();
    EXPECT_FALSE(pane->showsRestNow());
    EXPECT_FALSE(pane->restNowRow()->isVisible());
    // The row is checked straight after this call without a wait, so the page has to follow the
    // state's change at once.
    state->setAppModelResident(true);
    EXPECT_TRUE(pane->restNowRow()->isVisible()) << "with no engine status, the in-process model decides";
    EXPECT_EQ(pane->restNowRow()->title(), QStringLiteral("Rest it now"));
    EXPECT_EQ(pane->restNowRow()->button()->text(), QStringLiteral("Free it now"));

    // "Free it now" releases the models: the in-process one goes, the engine is asked.
    pane->restNowRow()->button()->click();
    // Both effects are awaited, since the request to the engine and the release of the in-process
    // model need not finish together.
    ASSERT_TRUE(waitFor([&] { return engine->count("release_model") > 0 && !state->appModelResident(); }));
    EXPECT_FALSE(pane->restNowRow()->isVisible());
    drain();
}

} // namespace
} // namespace ravlo::settings
