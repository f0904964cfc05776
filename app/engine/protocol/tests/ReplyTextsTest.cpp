/*
 * Checks the sentences that decoded reply records produce for display, and the comparison that
 * decides whether two engine statuses look alike. The records are built directly in memory, so no
 * JSON is involved. Most tests start from a plain record, change a few members per table row and
 * compare the resulting text. The status comparison leans on the same lifecycle summary that the
 * first test fixes, so a change in that wording or in its rounding can affect both.
 */
#include "engine/protocol/CandidatesReply.h"
#include "engine/protocol/DictionaryReply.h"
#include "engine/protocol/EngineStatus.h"
#include "engine/protocol/TranscriptionReply.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ravlo;

// Minutes are whole minutes rounded down: 299 s gives 4 and 300 s gives 5. A model that is not
// resident reads as unloaded whatever time is set, and a missing, zero or negative time drops the
// minutes from the text. The row with 1e30 seconds gives about 1.67e28 minutes, far beyond a
// 64-bit integer, so the count cannot pass through one.
TEST(LifecycleStatus, SummaryReadsResidencyAndWholeMinutesLeft)
{
    struct Case {
        bool resident;
        std::optional<double> unloadsIn;
        QString summary;
    };
    const std::vector<Case> cases = {
        {false, 300.0, "Model unloaded, it reloads when you speak"},
        {true, std::nullopt, "Model ready"},
        {true, 0.0, "Model ready"},
        {true, -5.0, "Model ready"},
        {true, 59.0, "Model ready, unloads after 0 min idle"},
        {true, 299.0, "Model ready, unloads after 4 min idle"},
        {true, 300.0, "Model ready, unloads after 5 min idle"},
        {true, 1e30, "Model ready, unloads after 16666666666666666704873979904 min idle"},
    };
    for (const Case &c : cases) {
        LifecycleStatus lifecycle;
        lifecycle.resident = c.resident;
        lifecycle.unloadsInSeconds = c.unloadsIn;
        SCOPED_TRACE(c.summary.toStdString());
        EXPECT_EQ(lifecycle.summary(), c.summary);
    }
}

TEST(EngineStatus, LooksTheSameIgnoresOnlyWhatTheUserDoesNotSee)
{
    EngineStatus current;
    current.ready = true;
    current.uptimeS = 100;
    current.engine.loaded = true;
    current.engine.activeMemoryGb = 2.0;
    current.engine.peakMemoryGb = 3.0;
    // The summary mentions minutes only for a resident model, so the rows that change the unload
    // time depend on this being true.
    current.lifecycle.resident = true;
    current.lifecycle.idleSeconds = 10;
    current.lifecycle.unloadsInSeconds = 290;

    struct Case {
        const char *name;
        std::function<void(EngineStatus &)> change;
        bool same;
    };
    // Uptime and idle seconds may change freely. Memory steps of 0.04 count as the same and steps
    // of 0.06 as different, tried both up and down. The unload time matters only through the
    // summary: 290 s and 250 s both read 4 min, while 300 s reads 5.
    const std::vector<Case> cases = {
        {"nothing changed", [](EngineStatus &) {}, true},
        {"uptime only", [](EngineStatus &s) { s.uptimeS = 5000; }, true},
        {"idle seconds only", [](EngineStatus &s) { s.lifecycle.idleSeconds = 200; }, true},
        {"active memory by 0.04", [](EngineStatus &s) { s.engine.activeMemoryGb = 2.04; }, true},
        {"peak memory down by 0.04", [](EngineStatus &s) { s.engine.peakMemoryGb = 2.96; }, true},
        {"peak memory by 0.06", [](EngineStatus &s) { s.engine.peakMemoryGb = 3.06; }, false},
        {"active memory by 0.06", [](EngineStatus &s) { s.engine.activeMemoryGb = 1.94; }, false},
        {"unloads in 290 to 250: still 4 min", [](EngineStatus &s) { s.lifecycle.unloadsInSeconds = 250; }, true},
        {"unloads in 290 to 300: 4 to 5 min", [](EngineStatus &s) { s.lifecycle.unloadsInSeconds = 300; }, false},
        {"unloads in gone: summary changes", [](EngineStatus &s) { s.lifecycle.unloadsInSeconds.reset(); }, false},
        {"ready", [](EngineStatus &s) { s.ready = false; }, false},
        {"load error", [](EngineStatus &s) { s.loadError = "disk"; }, false},
        {"precision", [](EngineStatus &s) { s.engine.precision = "int4"; }, false},
        {"job message", [](EngineStatus &s) { s.job.message = "working"; }, false},
        {"corpus", [](EngineStatus &s) { s.corpus.utterances = 1; }, false},
        {"loads", [](EngineStatus &s) { s.lifecycle.loads = 1; }, false},
        {"last load seconds", [](EngineStatus &s) { s.lifecycle.lastLoadSeconds = 1; }, false},
        {"on battery", [](EngineStatus &s) { s.lifecycle.onBattery = true; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh copy, so one row's change does not carry over into the
        // next.
        EngineStatus next = current;
        c.change(next);
        EXPECT_EQ(next.looksTheSame(current), c.same);
    }
    // With no earlier status to compare with, the answer is false even though nothing has changed.
    EXPECT_FALSE(current.looksTheSame(std::nullopt));
}

TEST(EngineStatus, UnloadTimeWithTheSameSummaryIsTakenFromTheNewStatus)
{
    // From 300 s to 290 s the minutes change (5 to 4); while not resident the summary never
    // mentions them, so the time is copied over and the statuses look the same.
    EngineStatus old;
    // resident stays at its default, and the equalities below hold only for a model that is not
    // resident: a resident one would read 5 min at 300 s and 0 min at 10 s.
    old.lifecycle.unloadsInSeconds = 300;
    EngineStatus next = old;
    next.lifecycle.unloadsInSeconds = 10;
    EXPECT_TRUE(next.looksTheSame(old));
    next.lifecycle.unloadsInSeconds.reset();
    EXPECT_TRUE(next.looksTheSame(old));
}

// Several rows set two members at once to fix which rule wins: switched off and changed back both
// beat pinned, and capitals beats gated. The fix count is added from 2 upwards, but a pinned term
// with count 3 goes without it.
TEST(DictionaryTerm, DescriptionTakesTheFirstRuleThatAppliesAndCountsFixes)
{
    // The unchanged term matches no special rule and reads "Everywhere": it is enabled, not
    // pinned, has a lower-case meaning, and its optional members are empty. Each row therefore
    // shows the effect of just the members it sets.
    const auto term = [](std::function<void(DictionaryTerm &)> change) {
        DictionaryTerm t{"heard",      "meant",      1,           false, true, "reason", std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt};
        change(t);
        return t;
    };
    struct Case {
        const char *name;
        DictionaryTerm term;
        QString description;
    };
    const std::vector<Case> cases = {
        {"switched off beats pinned", term([](auto &t) { t.enabled = false, t.pinned = true; }), "Switched off"},
        {"switched off counts fixes", term([](auto &t) { t.enabled = false, t.count = 2; }),
         "Switched off \u00B7 fixed 2 times"},
        {"changed back", term([](auto &t) { t.live = false, t.pinned = true; }), "Changed back by you, so not used"},
        {"live true is not changed back", term([](auto &t) { t.live = true; }), "Everywhere"},
        {"pinned, count 3: no suffix", term([](auto &t) { t.pinned = true, t.count = 3; }), "Added by you, everywhere"},
        {"capitals", term([](auto &t) { t.capitals = true, t.gated = true; }), "Capitals, the way you write it"},
        {"gated with two words of three", term([](auto &t) {
             t.gated = true, t.context = std::vector<QString>{"meeting", "agenda", "notes"};
         }),
         "Only beside \u201Cmeeting\u201D or \u201Cagenda\u201D"},
        {"gated with one word", term([](auto &t) { t.gated = true, t.context = std::vector<QString>{"meeting"}; }),
         "Only beside \u201Cmeeting\u201D"},
        {"gated with an empty context", term([](auto &t) { t.gated = true, t.context = std::vector<QString>{}; }),
         "Only beside the words it was heard with"},
        {"gated without context", term([](auto &t) { t.gated = true; }), "Only beside the words it was heard with"},
        {"gated false", term([](auto &t) { t.gated = false, t.meant = "Anna"; }), "A name, everywhere"},
        {"upper case inside the word", term([](auto &t) { t.meant = "iPhone"; }), "A name, everywhere"},
        {"upper case beyond ASCII", term([](auto &t) { t.meant = "\u00E9mile \u00C9"; }), "A name, everywhere"},
        {"all lower case, count 3", term([](auto &t) { t.count = 3; }), "Everywhere \u00B7 fixed 3 times"},
        {"count 1: no suffix", term([](auto &) {}), "Everywhere"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.term.description(), c.description);
    }
}

TEST(TermCandidate, WhereNamesUpToTwoContextWords)
{
    struct Case {
        std::optional<std::vector<QString>> context;
        std::optional<QString> where;
    };
    // An empty list gives no text, just like a missing one. Of three words only the first two are
    // named, with nothing to hint at the third.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {std::vector<QString>{}, std::nullopt},
        {std::vector<QString>{"cluster"}, QString("beside \u201Ccluster\u201D")},
        {std::vector<QString>{"a", "b", "c"}, QString("beside \u201Ca\u201D or \u201Cb\u201D")},
    };
    for (const Case &c : cases) {
        const TermCandidate candidate{"h", "m", 1, "r", c.context};
        EXPECT_EQ(candidate.where(), c.where);
    }
}

TEST(PostProcessing, SummaryNamesOneCommandOrCountsThem)
{
    const auto command = [](const char *describe) { return FiredCommand{"act", 1, describe, std::nullopt}; };
    struct Case {
        const char *name;
        std::vector<FiredCommand> commands;
        std::optional<QString> summary;
    };
    const std::vector<Case> cases = {
        {"no command, even with overflow", {}, std::nullopt},
        {"one command, first letter raised", {command("deleted the last word")}, QString("Deleted the last word")},
        {"one command already capital", {command("New line")}, QString("New line")},
        {"one command beyond ASCII", {command("\u00E9crit")}, QString("\u00C9crit")},
        {"one command, empty text", {command("")}, QString("")},
        {"three commands", {command("a"), command("b"), command("c")}, QString("Ran 3 edits")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PostProcessing post;
        post.commands = c.commands;
        // Filled in for each row, so a summary that counted overflow or terms would fail, above
        // all in the row without commands.
        post.overflow = {command("ignored")};
        post.termsApplied = {"ignored"};
        EXPECT_EQ(post.summary(), c.summary);
    }
}
