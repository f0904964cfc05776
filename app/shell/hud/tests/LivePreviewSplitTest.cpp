// The live preview's split into its settled head and tentative tail: the cut past the limit,
// the settled border moved by what the cut removed and snapped to a word start, counted in
// user-perceived characters with U+0020 as the only space.

#include <shell/hud/LivePreview.h>

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

const QString kEllipsis = QStringLiteral("\u2026");

struct SplitCase {
    const char *name;
    QString text;
    int settled;
    int keeping;
    QString head;
    QString tail;
    bool truncated;
};

// `n` letters `c`.
QString run(int n, char c)
{
    return QString(n, QLatin1Char(c));
}

// 1500 characters whose last 1100 begin inside the word of q's (at index 400, the word spans
// 396 to 404, its space is at 405): the cut keeps text.mid(406).
QString cutInsideAWord()
{
    const QString text = run(395, 'p') + u' ' + run(9, 'q') + u' ' + run(1093, 'r');
    return text + run(1500 - int(text.size()), 's');
}

// 1500 characters whose last 1100 begin with 9 letters and a space: the cut drops 410.
QString cutDropping410()
{
    return run(400, 'p') + run(9, 'q') + u' ' + run(1090, 'r');
}

TEST(LivePreviewSplit, CutsSettlesAndSnapsAsTheTableSays)
{
    const QString hello = QStringLiteral("hello world");
    const QString thumbs = QStringLiteral("👍🏽 ok 👨‍👩‍👧 yes"); // 10 characters
    const QString family = QStringLiteral("👨‍👩‍👧");
    const QString cafe = QStringLiteral("cafe\u0301 ole\u0301");  // 8 characters
    const QString fitting = run(600, 'a') + u' ' + run(499, 'b'); // exactly 1100
    const QString inside = cutInsideAWord();
    const QString dropping = cutDropping410();
    const QString noSpace = run(1500, 'z');

    const SplitCase cases[] = {
        {"hello 8", hello, 8, 1100, QStringLiteral("hello "), QStringLiteral("world"), false},
        {"hello 5", hello, 5, 1100, QStringLiteral("hello"), QStringLiteral(" world"), false},
        {"hello 0", hello, 0, 1100, QString(), hello, false},
        {"hello 11", hello, 11, 1100, hello, QString(), false},
        {"hello 40", hello, 40, 1100, hello, QString(), false},
        {"hello -3", hello, -3, 1100, QString(), hello, false},
        {"hello 3 snaps to the word start", hello, 3, 1100, QString(), hello, false},
        {"hello 7 snaps back to world", hello, 7, 1100, QStringLiteral("hello "), QStringLiteral("world"), false},
        {"empty", QString(), 4, 1100, QString(), QString(), false},
        {"1100 characters are not cut", fitting, 1100, 1100, fitting, QString(), false},
        {"cut inside a word", inside, 1500, 1100, kEllipsis + inside.mid(406), QString(), true},
        {"cut, settled inside the kept text", inside, 406 + 3, 1100, kEllipsis, inside.mid(406), true},
        {"cut, settled in the dropped part", dropping, 300, 1100, kEllipsis, dropping.mid(410), true},
        {"cut without a space keeps all", noSpace, 1500, 1100, kEllipsis + run(1100, 'z'), QString(), true},
        {"cut without a space, nothing settled", noSpace, 0, 1100, kEllipsis, run(1100, 'z'), true},
        // Emoji with a skin tone and a family are one character each.
        {"emoji inside a word", thumbs, 3, 1100, QStringLiteral("👍🏽 "), QStringLiteral("ok ") + family + " yes",
         false},
        {"emoji on a space", thumbs, 6, 1100, QStringLiteral("👍🏽 ok ") + family, QStringLiteral(" yes"), false},
        {"emoji at a word start", thumbs, 5, 1100, QStringLiteral("👍🏽 ok "), family + " yes", false},
        {"emoji cut", thumbs, 10, 5, kEllipsis + QStringLiteral("yes"), QString(), true},
        {"emoji cut, settled before the cut", thumbs, 6, 5, kEllipsis, QStringLiteral("yes"), true},
        // A letter with a combining mark is one character.
        {"combining on a space", cafe, 4, 1100, QStringLiteral("cafe\u0301"), QStringLiteral(" ole\u0301"), false},
        {"combining inside a word", cafe, 6, 1100, QStringLiteral("cafe\u0301 "), QStringLiteral("ole\u0301"), false},
        {"combining cut without a space", cafe, 8, 3, kEllipsis + QStringLiteral("ole\u0301"), QString(), true},
        // Only U+0020 is a space: a space carrying a combining mark, a newline or a tab is not.
        {"space with a mark is no space", QStringLiteral("a \u0301b c"), 2, 1100, QString(),
         QStringLiteral("a \u0301b c"), false},
        {"newline is no space", QStringLiteral("hello\nworld"), 8, 1100, QString(), QStringLiteral("hello\nworld"),
         false},
        {"tab is no space", QStringLiteral("hello\tworld"), 8, 1100, QString(), QStringLiteral("hello\tworld"), false},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        const LivePreview::Parts parts = LivePreview::split(c.text, c.settled, c.keeping);
        EXPECT_EQ(parts.head, c.head);
        EXPECT_EQ(parts.tail, c.tail);
        EXPECT_EQ(parts.truncated, c.truncated);
    }
}

TEST(LivePreviewSplit, NeverSplitsACharacterWhereverTheCountFalls)
{
    // Every settled count over a text of multi-unit characters gives a head and a tail that
    // together are the text, each made of whole characters.
    const QString text = QStringLiteral("👍🏽 cafe\u0301 👨‍👩‍👧 ok");
    for (int settled = -1; settled <= 12; ++settled) {
        SCOPED_TRACE(settled);
        const LivePreview::Parts parts = LivePreview::split(text, settled, 1100);
        EXPECT_EQ(parts.head + parts.tail, text);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        finder.setPosition(parts.head.size());
        EXPECT_TRUE(finder.isAtBoundary());
    }
}

} // namespace
} // namespace ravlo::shell
