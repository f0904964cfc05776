#include "activity/fake/FakeProcessActivity.h"
#include "activity/linux/LogindActivity.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>

using namespace ravlo;

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "activity_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

} // namespace

TEST(FakeProcessActivity, RecordsEachBeginAndItsEndInOrder)
{
    FakeProcessActivity activity;
    std::unique_ptr<ActivityToken> first = activity.begin("Dictating");
    std::unique_ptr<ActivityToken> second = activity.begin("Transcribing");
    EXPECT_EQ(activity.held(), 2);
    first.reset();
    second.reset();
    EXPECT_EQ(activity.events(),
              QStringList({"begin Dictating", "begin Transcribing", "end Dictating", "end Transcribing"}));
    EXPECT_EQ(activity.held(), 0);
}

TEST(FakeProcessActivity, ATokenOutlivingTheFakeEndsQuietly)
{
    std::unique_ptr<ActivityToken> token;
    {
        FakeProcessActivity activity;
        token = activity.begin("Dictating");
    }
    token.reset(); // must not touch the destroyed fake
}

// Without a system bus the logind lock holds nothing, never fails and warns once.
TEST(LogindActivity, WithoutABusBeginsEmptyTokens)
{
    ensureApplication();
    LogindActivity activity(QDBusConnection(QStringLiteral("ravlo-no-bus")), nullptr);
    std::unique_ptr<ActivityToken> first = activity.begin("Dictating");
    std::unique_ptr<ActivityToken> second = activity.begin("Dictating");
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
}
