#include "DictationHarness.h"

#include <gtest/gtest.h>

using ravlo::testing::Landing;
using ravlo::testing::landingOf;

namespace {

const QString kSentence = QStringLiteral("please call me back when you get home tonight");

struct LandingCase {
    const char *added;
    Landing expected;
};

// What a field gained after a dictation of kSentence: the recogniser's case, punctuation and
// small errors do not make a text land twice, and a second copy with words of its own missing
// is still a second copy.
TEST(Landing, TellsOnceTwiceAndLostApart)
{
    const LandingCase cases[] = {
        {"Please call me back when you get home tonight.", Landing::once},
        {" please call me back when you get on tonight", Landing::once},
        {"please call me back", Landing::once},
        {"please call me back when you get home tonight please call", Landing::once},
        {"Please call me back when you get home tonight. Please call me back when you get home tonight.",
         Landing::twice},
        {"please call me back when you get home tonight please call me back when you get", Landing::twice},
        {"", Landing::lost},
        {" ", Landing::lost},
        {". ,", Landing::lost},
    };
    for (const LandingCase &c : cases)
        EXPECT_EQ(landingOf(kSentence, QString::fromUtf8(c.added)), c.expected) << "added \"" << c.added << "\"";
}

} // namespace
