// Version numbers: compared number by number, and refused when they are anything else.

#include "services/updates/Version.h"

#include <gtest/gtest.h>

namespace ravlo::updates {
namespace {

// Parses a text the test takes for valid. A refused text fails the test and names itself in the
// message, and version 0 stands in for it so the comparison after it still has a value to work on.
Version parsed(const char *text)
{
    const std::optional<Version> version = Version::parse(QString::fromUtf8(text));
    EXPECT_TRUE(version.has_value()) << text;
    return version.value_or(*Version::parse(QStringLiteral("0")));
}

TEST(VersionTest, ComparesNumberByNumber)
{
    struct Case {
        const char *newer;
        const char *older;
    };
    // Read as text, "1.10" would sort before "1.9" because '1' comes before '9'; read as numbers,
    // 10 is above 9. 4294967295 is the largest unsigned 32-bit number and must still be accepted.
    for (const Case &c : {Case{"1.10", "1.9"}, Case{"1.2.10", "1.2.9"}, Case{"2", "1.99.99"}, Case{"1.2.1", "1.2"},
                          Case{"10.0.0", "9.9.9"}, Case{"0.1.1", "0.1.0"}, Case{"4294967295", "4294967294"}}) {
        SCOPED_TRACE(std::string(c.newer) + " > " + c.older);
        EXPECT_GT(parsed(c.newer), parsed(c.older));
        EXPECT_LT(parsed(c.older), parsed(c.newer));
        EXPECT_FALSE(parsed(c.newer) == parsed(c.older));
    }
}

TEST(VersionTest, MissingNumbersAndLeadingZerosCountAsTheSame)
{
    struct Case {
        const char *one;
        const char *other;
    };
    for (const Case &c : {Case{"1.2", "1.2.0"}, Case{"1", "1.0.0.0"}, Case{"01.2", "1.2"}, Case{"1.2.3", "1.2.3"}}) {
        SCOPED_TRACE(std::string(c.one) + " == " + c.other);
        EXPECT_EQ(parsed(c.one), parsed(c.other));
        EXPECT_EQ(parsed(c.one) <=> parsed(c.other), std::strong_ordering::equal);
    }
}

TEST(VersionTest, AnythingButDottedNumbersIsNoVersion)
{
    // 4294967296 is one more than 32 bits can hold. The Arabic digits are decimal digits to
    // Unicode, so a check that takes any such digit would let them through.
    for (const char *text : {"", "dev", "1.2-beta", "1.2.3rc1", "1..2", ".1", "1.", " 1.2", "1.2 ", "v1.2", "1,2",
                             "+1.2", "-1.2", "1.2.3\n", "4294967296", "99999999999999999999", "١.٢", "1.0x10"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Version::parse(QString::fromUtf8(text)).has_value());
    }
    // Forty times "1." and a last "1" make 41 valid numbers in 81 characters, so only the length
    // can refuse it.
    EXPECT_FALSE(Version::parse(QStringLiteral("1.").repeated(40) + QStringLiteral("1")).has_value())
        << "a text far longer than any release's number";
}

} // namespace
} // namespace ravlo::updates
