// The recording fake keeps the contract every process-activity backend keeps, and records
// each begin and end as text.

#include "ProcessActivityContract.h"

#include "activity/fake/FakeProcessActivity.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ravlo {
namespace {

TEST(FakeProcessActivity, KeepsTheProcessActivityContract)
{
    FakeProcessActivity activity;
    // The fake answers at once, so the last function given here tests the condition a single time
    // and runs no event loop.
    testing::checkProcessActivityContract({
        activity,
        [&] {
            // The held locks are rebuilt by replaying the events: "begin Dictating", "begin
            // Transcribing", "end Dictating" leaves just "Transcribing".
            QStringList held;
            for (const QString &event : activity.events()) {
                // The offsets 6 and 4 are the lengths of "begin " and "end ". One end takes away
                // one entry, so two tokens with the same reason count separately.
                if (event.startsWith(QLatin1String("begin ")))
                    held.append(event.mid(6));
                else
                    held.removeOne(event.mid(4));
            }
            std::sort(held.begin(), held.end());
            return held;
        },
        [&] {
            // Ends are left out, because the contract expects the count to grow by one for each
            // begin.
            return int(std::count_if(activity.events().begin(), activity.events().end(),
                                     [](const QString &event) { return event.startsWith(QLatin1String("begin ")); }));
        },
        [](const std::function<bool()> &done) { return done(); },
    });
}

TEST(FakeProcessActivity, RecordsEachBeginAndItsEndInOrder)
{
    FakeProcessActivity activity;
    std::unique_ptr<ActivityToken> first = activity.begin("Dictating");
    std::unique_ptr<ActivityToken> second = activity.begin("Transcribing");
    EXPECT_EQ(activity.held(), 2);
    // Reset by hand to fix the order: at scope exit the later token would end first.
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

} // namespace
} // namespace ravlo
