/*
 * Checks each cut against a text whose characters take one or more code units, so that a cut by
 * code unit or code point would give a different result. Results are computed while the table is
 * built, then compared row by row under the row's name. The private startOfLast() is exercised
 * through last() and withoutLast().
 */
#include "text/TextClusters.h"

#include <gtest/gtest.h>

#include <vector>

namespace ravlo {
namespace {

// "e" with a combining acute, a thumbs-up with a skin tone (two surrogate pairs), a family
// (a joined sequence of seven code points) and "\r\n": one character each.
const QString kAcute = QStringLiteral("e\u0301");
const QString kThumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
const QString kFamily = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
// Six clusters: a, kAcute, kThumb, kFamily, the \r\n pair and z. Constants here are initialised
// from top to bottom, so the parts must stand above this line.
const QString kMixed = QStringLiteral("a") + kAcute + kThumb + kFamily + QStringLiteral("\r\nz");

TEST(TextClustersTest, CutsOnlyAtCharacterBoundaries)
{
    struct Case {
        const char *name;
        QString result;
        QString expected;
    };
    // Counts of 0 and 99 cover the two limits: nothing is taken, or the six clusters run out
    // first. "last 2" takes z and then \r\n as one step, which gives three code units.
    const std::vector<Case> cases = {
        {"first 0", TextClusters::first(kMixed, 0), QString()},
        {"first 2", TextClusters::first(kMixed, 2), QStringLiteral("a") + kAcute},
        {"first 3", TextClusters::first(kMixed, 3), QStringLiteral("a") + kAcute + kThumb},
        {"first beyond", TextClusters::first(kMixed, 99), kMixed},
        {"last 1", TextClusters::last(kMixed, 1), QStringLiteral("z")},
        {"last 2", TextClusters::last(kMixed, 2), QStringLiteral("\r\nz")},
        {"last 3", TextClusters::last(kMixed, 3), kFamily + QStringLiteral("\r\nz")},
        {"last 0", TextClusters::last(kMixed, 0), QString()},
        {"without first", TextClusters::withoutFirst(kThumb + QStringLiteral("b")), QStringLiteral("b")},
        {"without last", TextClusters::withoutLast(QStringLiteral("b") + kFamily), QStringLiteral("b")},
        {"without first of empty", TextClusters::withoutFirst(QString()), QString()},
        {"without last 2", TextClusters::withoutLast(kMixed, 2), QStringLiteral("a") + kAcute + kThumb + kFamily},
        {"without last 0", TextClusters::withoutLast(kMixed, 0), kMixed},
        {"without last beyond", TextClusters::withoutLast(kMixed, 99), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
    EXPECT_EQ(TextClusters::count(kMixed), 6);
    EXPECT_EQ(TextClusters::count(QString()), 0);
}

} // namespace
} // namespace ravlo
