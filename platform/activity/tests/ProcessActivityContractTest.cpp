/*
 * Checks the fake's record of begins and ends, and that tokens can be had and dropped in awkward
 * conditions: after the fake is destroyed, and from a logind lock with no bus. Tokens are ended by
 * resetting their pointers, so the order of the resets is the order of the recorded ends.
 */
#include "activity/fake/FakeProcessActivity.h"
#include "activity/linux/LogindActivity.h"

#include "testing/TestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>

using namespace ravlo;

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
        // The inner scope destroys the fake while the token is still alive.
        FakeProcessActivity activity;
        token = activity.begin("Dictating");
    }
    token.reset(); // must not touch the destroyed fake
}

// Without a system bus the logind lock holds nothing, never fails and warns once.
TEST(LogindActivity, WithoutABusBeginsEmptyTokens)
{
    testApplication();
    // No connection was opened under this name, so the object stands for a disconnected bus.
    LogindActivity activity(QDBusConnection(QStringLiteral("ravlo-no-bus")), nullptr);
    std::unique_ptr<ActivityToken> first = activity.begin("Dictating");
    std::unique_ptr<ActivityToken> second = activity.begin("Dictating");
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
}
