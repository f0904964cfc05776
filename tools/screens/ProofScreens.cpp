// The learning proof: the falling line alone, and the proof card in its variants: the weekly one
// with a chart (a gap among the weeks), the weekly one before any figure, and the held-out one
// with its chart.
#include "Screens.h"

#include <shell/panes/proof/FallingLine.h>
#include <shell/panes/proof/ProofCard.h>

namespace {

using ravlo::screens::Stage;
using ravlo::shell::CheckedOnYourWords;
using ravlo::shell::FallingLine;
using ravlo::shell::LearningProof;
using ravlo::shell::ProofCard;
using ravlo::shell::WeeklySeries;

// The Your words pane's content width in the main window.
constexpr int kCardWidth = 672;

const WeeklySeries &eightWeeks()
{
    static const WeeklySeries weeks{6.8, 6.1, std::nullopt, 5.2, 4.4, 4.6, 3.5, 2.9};
    return weeks;
}

std::unique_ptr<QWidget> card(LearningProof proof)
{
    auto made = std::make_unique<ProofCard>(std::move(proof));
    made->resize(kCardWidth, made->heightForWidth(kCardWidth));
    return made;
}

} // namespace

RAVLO_SCREENS(proofScreens)
{
    book.add(QStringLiteral("fallingline"), QStringLiteral("weeks"), [](Stage &) -> std::unique_ptr<QWidget> {
        auto line = std::make_unique<FallingLine>(eightWeeks());
        line->resize(320, ProofCard::kChartHeight);
        return line;
    });
    book.add(QStringLiteral("fallingline"), QStringLiteral("flat"), [](Stage &) -> std::unique_ptr<QWidget> {
        auto line = std::make_unique<FallingLine>(WeeklySeries{0.0, 0.0, std::nullopt, 0.0});
        line->resize(320, ProofCard::kChartHeight);
        return line;
    });
    book.add(QStringLiteral("proofcard"), QStringLiteral("weekly"), [](Stage &) {
        return card(LearningProof{eightWeeks(), std::nullopt});
    });
    book.add(QStringLiteral("proofcard"), QStringLiteral("empty"), [](Stage &) { return card(LearningProof{}); });
    book.add(QStringLiteral("proofcard"), QStringLiteral("heldout"), [](Stage &) {
        return card(LearningProof{eightWeeks(), CheckedOnYourWords{0.2, 0.15, 1234, std::nullopt}});
    });
}
