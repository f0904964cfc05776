// The storage section and the kept-words card on their own, over a state on fakes with an engine
// stand-in: when the section shows, freeing space and what it says after, the busy guard, the
// switch's pushes, and the card's three looks.
#include "ModelFixture.h"

#include <core/state/ConfigPushes.h>
#include <settings/kit/SettingsAction.h>
#include <settings/kit/SettingsSection.h>
#include <settings/kit/SettingsToggle.h>
#include <settings/panes/model/KeptResult.h>
#include <settings/panes/model/StorageSection.h>
#include <settings/panes/model/WaitingLine.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/text/TextBlock.h>

namespace ravlo::settings {
namespace {

using testing::waitFor;

// The figure is pasted into the reply as raw JSON, so a case can also pass a quoted text to stand
// for a value of the wrong kind.
std::string storageReply(const char *gb)
{
    return std::string(R"({"ok":true,"reclaimable_gb":)") + gb + "}";
}

// Holds the views under test as owned pointers next to the fixture's state and engine. Each view
// is built on a reference to the state, so it must not outlive it; dropViews is where they are let
// go.
class ModelStorageTest : public testing::ModelFixture {
protected:
    void dropViews() override
    {
        storage.reset();
        kept.reset();
    }

    // Showing the section is what starts its first "storage" request, so a test must set the
    // engine's reply before calling this. A section from an earlier call is destroyed by the
    // assignment.
    StorageSection &openStorage()
    {
        storage = std::make_unique<StorageSection>(*state);
        storage->resize(600, 200);
        storage->show();
        return *storage;
    }

    // Waits until `n` "storage" requests have been answered and handled.
    void waitForLoads(int n)
    {
        // The count is a running total, so `n` includes the loads already waited for. A timeout
        // leaves only this helper: the test is marked as failed but goes on after the call.
        ASSERT_TRUE(waitFor([&] { return engine->count("storage") >= n; }));
        drain();
    }

    std::unique_ptr<StorageSection> storage;
    std::unique_ptr<KeptResult> kept;
};

TEST_F(ModelStorageTest, TheActionRowShowsOnlyAboveAHundredthOfAGigabyte)
{
    struct Case {
        const char *reclaimable;
        bool row;
        QString title;
    };
    // The limit is strict: 0.01 shows no row, 0.011 does, although its title rounds to the same
    // 0.01. A figure that is not a number is treated as nothing to free.
    const std::vector<Case> cases{
        {"0.01", false, {}},
        {"0.011", true, QStringLiteral("0.01 GB can be freed")},
        {"2.345", true, QStringLiteral("2.35 GB can be freed")},
        {"\"lots\"", false, {}},
    };
    for (const Case &c : cases) {
        engine->reply("storage", storageReply(c.reclaimable));
        openStorage();
        waitForLoads(1);
        // Outside the application's build the section stays up even with nothing to free, since it
        // also holds the switch.
        EXPECT_TRUE(storage->section()->isVisible()) << c.reclaimable;
        // The row may not exist at all, so the pointer is tested before its visibility.
        EXPECT_EQ(storage->actionRow() && storage->actionRow()->isVisible(), c.row) << c.reclaimable;
        if (c.row) {
            EXPECT_EQ(storage->actionRow()->title(), c.title);
        }
        // The next round waits for one load again, which only works if counting starts afresh with
        // a new engine and state.
        remake(false);
    }
}

TEST_F(ModelStorageTest, InTheApplicationsBuildNothingToFreeHidesTheSectionUntilSomethingCanBe)
{
    // True selects the application's own build, which the next line confirms before the test
    // relies on it.
    remake(true);
    ASSERT_TRUE(state->transcribesInAppBuild());
    engine->reply("storage", storageReply("0"));
    openStorage();
    waitForLoads(1);
    EXPECT_TRUE(storage->showsPlaceholder());
    EXPECT_FALSE(storage->section()->isVisible()) << "the switch is hidden too";
    // A height of 0 keeps the hidden section from leaving a gap in the page.
    EXPECT_EQ(storage->sizeHint().height(), 0);

    // Coming back reads again; now the section takes the stand-in's place and reads once more.
    engine->reply("storage", storageReply("0.5"));
    storage->hide();
    storage->show();
    // Three in total: one from opening, one from coming back, and one because the section itself
    // is then shown for the first time.
    waitForLoads(3);
    EXPECT_FALSE(storage->showsPlaceholder());
    EXPECT_TRUE(storage->section()->isVisible());
    EXPECT_EQ(storage->actionRow()->title(), QStringLiteral("0.50 GB can be freed"));
    // The exact list also proves that swapping in the section does not set off further reads.
    EXPECT_EQ(ops(), std::vector<QString>({"storage", "storage", "storage"}));
}

TEST_F(ModelStorageTest, FreeingSaysWhatWasFreedEvenWhenTheReloadFindsNothingAndAPressWhileBusyIsIgnored)
{
    // The engine keeps back its answer to the first "prune_models", which makes the busy state
    // last long enough to be examined. The local name hides the fixture's pointer of the same
    // name.
    ravlo::testing::EngineStandIn &engine = holdFirst("prune_models");
    engine.reply("storage", storageReply("0.5"));
    openStorage();
    ASSERT_TRUE(waitFor([&] { return storage->actionRow() && storage->actionRow()->isVisible(); }));
    EXPECT_EQ(storage->actionRow()->button()->text(), QStringLiteral("Free now"));

    // These replies are set only after the first load, so the row appears with 0.5 and the reload
    // after pruning finds 0.
    engine.reply("prune_models", R"({"ok":true,"freed_gb":1.5})");
    engine.reply("storage", storageReply("0"));
    storage->actionRow()->button()->click();
    ASSERT_TRUE(waitFor([&] { return engine.holding(); }));
    EXPECT_TRUE(storage->isBusy());
    EXPECT_EQ(storage->actionRow()->title(), QStringLiteral("0.50 GB can be freed"));
    EXPECT_EQ(storage->actionRow()->button()->text(), QStringLiteral("Working…"));
    ASSERT_TRUE(storage->actionRow()->helpText());
    EXPECT_EQ(storage->actionRow()->helpText()->text(), QStringLiteral("Removing…"));
    // Tries both ways in, the button and the method behind it. The list of requests below shows
    // that neither sent a second prune.
    storage->actionRow()->button()->click();
    storage->prune();

    engine.release();
    ASSERT_TRUE(waitFor([&] { return !storage->isBusy(); }));
    drain();
    EXPECT_EQ(engine.ops(), std::vector<QString>({"storage", "prune_models", "storage"}));
    // With 0 to free the row would normally be gone; the freed amount is what keeps it visible and
    // gives it its title.
    EXPECT_DOUBLE_EQ(storage->reclaimable(), 0);
    ASSERT_TRUE(storage->actionRow());
    EXPECT_TRUE(storage->actionRow()->isVisible());
    EXPECT_EQ(storage->actionRow()->title(), QStringLiteral("Freed 1.50 GB"));
    EXPECT_EQ(storage->actionRow()->button()->text(), QStringLiteral("Free now"));
    EXPECT_FALSE(storage->actionRow()->helpText());
}

TEST_F(ModelStorageTest, APruneThatSaysNothingOrFailsShowsTheReloadedFigureAgain)
{
    engine->reply("storage", storageReply("0.5"));
    engine->reply("prune_models", R"({"ok":true,"freed_gb":1.5})");
    openStorage();
    waitForLoads(1);
    storage->actionRow()->button()->click();
    ASSERT_TRUE(waitFor([&] { return !storage->isBusy(); }));
    // The engine is told explicitly that the deletion is confirmed.
    EXPECT_EQ(paramsOf("prune_models").front(), QJsonObject({{"confirm", true}}));
    // The first prune left a freed amount of 1.5 behind. Both replies here, one without a figure
    // and one refused, must clear it, so that the title goes back to what the reload reports.
    for (const char *prune : {R"({"ok":true})", R"({"ok":false,"error":"locked"})"}) {
        engine->reply("prune_models", prune);
        engine->reply("storage", storageReply("0.25"));
        storage->actionRow()->button()->click();
        ASSERT_TRUE(waitFor([&] { return !storage->isBusy(); })) << prune;
        EXPECT_FALSE(storage->freed()) << prune;
        EXPECT_EQ(storage->actionRow()->title(), QStringLiteral("0.25 GB can be freed")) << prune;
    }
}

TEST_F(ModelStorageTest, EachChangeOfTheSwitchIsPushedAndShowingIsNot)
{
    openStorage();
    waitForLoads(1);
    // Setting the switch from the state while showing must not count as a change by the user.
    EXPECT_EQ(engine->count("config_set"), 0);
    storage->toggle()->click();
    // The state changes during the click itself, so it is checked without waiting; only the push
    // to the engine comes later.
    EXPECT_TRUE(state->settings().removeUnusedModels);
    storage->toggle()->click();
    EXPECT_FALSE(state->settings().removeUnusedModels);
    // Waits for both conditions, as an empty queue alone could be seen before the second push has
    // reached the engine.
    ASSERT_TRUE(waitFor([&] { return state->configPushes().pending() == 0 && engine->count("config_set") == 2; }));
    std::vector<bool> pushed;
    for (const QJsonObject &params : paramsOf("config_set"))
        pushed.push_back(
            params.value("config").toObject().value("storage").toObject().value("remove_unused_models").toBool());
    // The two pushes stay separate and in order; they are not merged into the final value.
    EXPECT_EQ(pushed, std::vector<bool>({true, false}));
}

struct KeptCase {
    const char *name;
    std::string reply;
    bool result;
    QString percent;
    QString detail;
};

TEST_F(ModelStorageTest, TheKeptCardMeasuresEachTimeItShowsAndShowsOneOfThreeLooks)
{
    // A percentage and word count are ignored unless enough_data is truly the boolean true, so
    // "yes" gives the same look as false. A refusal on a card that has no earlier result shows
    // that look as well.
    const std::vector<KeptCase> cases{
        {"some changed", R"({"ok":true,"enough_data":true,"kept_percent":97.26,"words":480,"changed_words":12})", true,
         QStringLiteral("97.3%"),
         QStringLiteral("12 words changed out of 480. Counted from your own edits, not a benchmark.")},
        {"none changed", R"({"ok":true,"enough_data":true,"kept_percent":100,"words":480.9,"changed_words":0})", true,
         QStringLiteral("100.0%"),
         QStringLiteral("480 words, nothing changed. Counted from your own edits, not a benchmark.")},
        {"not enough", R"({"ok":true,"enough_data":false,"kept_percent":97.26,"words":480})", false, {}, {}},
        {"not a boolean", R"({"ok":true,"enough_data":"yes","kept_percent":97.26,"words":480})", false, {}, {}},
        {"the engine refuses", R"({"ok":false,"error":"busy"})", false, {}, {}},
    };
    for (const KeptCase &c : cases) {
        engine->reply("accuracy", c.reply);
        kept = std::make_unique<KeptResult>(*state);
        kept->resize(560, 120);
        kept->show();
        // The count adds up over the rounds, so after the first one isLoading does the waiting.
        // That works because the card is loading as soon as show returns.
        ASSERT_TRUE(waitFor([&] { return engine->count("accuracy") > 0 && !kept->isLoading(); })) << c.name;
        EXPECT_FALSE(kept->waitingLine()->isVisible()) << c.name;
        EXPECT_EQ(kept->resultView()->isVisible(), c.result) << c.name;
        EXPECT_EQ(kept->notEnoughText()->isVisible(), !c.result) << c.name;
        if (c.result) {
            EXPECT_EQ(kept->shownPercent(), c.percent) << c.name;
            EXPECT_EQ(kept->shownDetail(), c.detail) << c.name;
        } else {
            EXPECT_EQ(kept->notEnoughText()->text(), QStringLiteral("Not enough dictations yet."));
        }
        // Each round needs a new card, since an old one would keep its last result when the engine
        // refuses.
        kept.reset();
    }
}

TEST_F(ModelStorageTest, TheKeptCardSaysItIsMeasuringUntilTheAnswerComes)
{
    ravlo::testing::EngineStandIn &engine = holdFirst("accuracy");
    engine.reply("accuracy", R"({"ok":true,"enough_data":true,"kept_percent":91,"words":100,"changed_words":9})");
    kept = std::make_unique<KeptResult>(*state);
    kept->show();
    // Checked straight after show, before any waiting, so the measuring look must be there from
    // the first moment.
    EXPECT_TRUE(kept->isLoading());
    EXPECT_TRUE(kept->waitingLine()->isVisible());
    EXPECT_EQ(kept->waitingLine()->text(), QStringLiteral("Measuring…"));
    EXPECT_FALSE(kept->resultView()->isVisible());
    EXPECT_FALSE(kept->notEnoughText()->isVisible());

    // Once the engine holds the request, the look is checked a second time: sending the request
    // must not end the loading, only the answer may.
    ASSERT_TRUE(waitFor([&] { return engine.holding(); }));
    settle();
    EXPECT_TRUE(kept->isLoading()) << "while the engine has not answered";
    EXPECT_TRUE(kept->waitingLine()->isVisible());
    engine.release();
    ASSERT_TRUE(waitFor([&] { return !kept->isLoading(); }));
    EXPECT_FALSE(kept->waitingLine()->isVisible());
    EXPECT_TRUE(kept->resultView()->isVisible());
    EXPECT_EQ(kept->shownPercent(), QStringLiteral("91.0%"));
}

TEST_F(ModelStorageTest, AFailedMeasurementKeepsTheLastResult)
{
    engine->reply("accuracy", R"({"ok":true,"enough_data":true,"kept_percent":91,"words":100,"changed_words":9})");
    kept = std::make_unique<KeptResult>(*state);
    kept->show();
    ASSERT_TRUE(waitFor([&] { return !kept->isLoading(); }));
    // The refusal is set before the card is hidden and shown again, because showing is what starts
    // the second measurement.
    engine->reply("accuracy", R"({"ok":false,"error":"busy"})");
    kept->hide();
    kept->show();
    // The count of 2 proves that a second measurement took place, so the 91.0% below is a kept
    // result and not one that was never refreshed.
    ASSERT_TRUE(waitFor([&] { return engine->count("accuracy") == 2 && !kept->isLoading(); }));
    EXPECT_TRUE(kept->resultView()->isVisible());
    EXPECT_EQ(kept->shownPercent(), QStringLiteral("91.0%"));
}

} // namespace
} // namespace ravlo::settings
