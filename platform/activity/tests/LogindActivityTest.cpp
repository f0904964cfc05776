// logind's idle-sleep lock on a stand-in of logind on the session bus (scripts/test starts
// one): the contract every process-activity backend keeps, what logind is asked, and the
// paths where no lock can be had.

#include "LogindStandIn.h"
#include "ProcessActivityContract.h"

#include "activity/linux/LogindActivity.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <vector>

namespace ravlo {
namespace {

using testing::LogindStandIn;

// Collects the warnings logged while it lives.
class WarningCapture {
public:
    WarningCapture() { previous_ = qInstallMessageHandler(&WarningCapture::handle); }
    ~WarningCapture() { qInstallMessageHandler(previous_); }
    static std::vector<QString> &warnings()
    {
        static std::vector<QString> collected;
        return collected;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg)
            warnings().push_back(message);
    }
    QtMessageHandler previous_;
};

class LogindActivityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        standIn_ = std::make_unique<LogindStandIn>();
        if (const auto problem = standIn_->start())
            FAIL() << problem->toStdString();
    }

    std::unique_ptr<LogindStandIn> standIn_;
};

TEST_F(LogindActivityTest, KeepsTheProcessActivityContract)
{
    LogindActivity activity(QDBusConnection::sessionBus(), nullptr);
    testing::checkProcessActivityContract({
        activity,
        [&] { return standIn_->heldReasons(); },
        [&] { return int(standIn_->calls().size()); },
        [](const std::function<bool()> &done) { return waitUntil(done); },
    });
}

TEST_F(LogindActivityTest, AsksLogindToBlockIdleSleepUnderRavlosName)
{
    LogindActivity activity(QDBusConnection::sessionBus(), nullptr);
    const std::unique_ptr<ActivityToken> token = activity.begin(QStringLiteral("Dictating"));
    ASSERT_TRUE(waitUntil([&] { return !standIn_->calls().empty(); }));
    ASSERT_EQ(standIn_->calls().size(), 1u);
    const LogindStandIn::Call &call = standIn_->calls().front();
    EXPECT_EQ(call.what, QStringLiteral("idle:sleep"));
    EXPECT_EQ(call.who, QStringLiteral("RAVLO"));
    EXPECT_EQ(call.why, QStringLiteral("Dictating"));
    EXPECT_EQ(call.mode, QStringLiteral("block"));
}

// A token may outlive the layer that began it: it keeps the lock it has and ends it when it
// ends; one whose answer had not come when the layer went leaves nothing held.
TEST_F(LogindActivityTest, ATokenOutlivingTheLayerStillEndsItsLock)
{
    struct Case {
        const char *name;
        bool answered; // the layer had the answer before it went
    };
    for (const Case c : {Case{"answered before the layer went", true}, Case{"the layer went first", false}}) {
        SCOPED_TRACE(c.name);
        const int asked = int(standIn_->calls().size());
        std::unique_ptr<ActivityToken> token;
        {
            LogindActivity activity(QDBusConnection::sessionBus(), nullptr);
            token = activity.begin(QStringLiteral("Dictating"));
            // The layer is done with an answer once its watcher of the call is gone.
            if (c.answered) {
                ASSERT_TRUE(waitUntil([&] {
                    return standIn_->heldReasons() == QStringList{"Dictating"} &&
                           activity.findChildren<QObject *>().isEmpty();
                }));
            }
        }
        if (c.answered) {
            EXPECT_EQ(standIn_->heldReasons(), QStringList{"Dictating"});
        }
        token.reset();
        EXPECT_TRUE(waitUntil([&] {
            return int(standIn_->calls().size()) == asked + 1 && standIn_->heldReasons().isEmpty();
        })) << standIn_->heldReasons().join(", ").toStdString();
    }
}

TEST_F(LogindActivityTest, ARefusalHoldsNothingAndIsLogged)
{
    standIn_->refuse();
    const WarningCapture capture;
    WarningCapture::warnings().clear();
    LogindActivity activity(QDBusConnection::sessionBus(), nullptr);
    const std::unique_ptr<ActivityToken> token = activity.begin(QStringLiteral("Dictating"));
    ASSERT_NE(token, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !WarningCapture::warnings().empty(); }));
    EXPECT_EQ(WarningCapture::warnings(),
              std::vector<QString>{QStringLiteral("idle sleep cannot be held off while dictating: Permission denied")});
    EXPECT_TRUE(standIn_->heldReasons().isEmpty());
}

// Without a system bus the lock holds nothing, never fails and says why once.
TEST(LogindActivityWithoutABus, BeginsEmptyTokensAndWarnsOnce)
{
    testApplication();
    const WarningCapture capture;
    WarningCapture::warnings().clear();
    LogindActivity activity(QDBusConnection(QStringLiteral("ravlo-no-bus")), nullptr);
    std::unique_ptr<ActivityToken> first = activity.begin("Dictating");
    std::unique_ptr<ActivityToken> second = activity.begin("Dictating");
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(WarningCapture::warnings(),
              std::vector<QString>{QStringLiteral("idle sleep cannot be held off while dictating: no system bus")});
}

} // namespace
} // namespace ravlo
