/*
 * Turns dictations into word counts and percentages of words left unchanged. compute() passes each
 * dictation to count(), adds the result to the overall totals and to a weekly window chosen by
 * age, then writes both out as JSON. count() aligns the words first written with the present text.
 * Nothing is kept between calls.
 */
#include "AccuracyReport.h"

#include "WordAlignment.h"
#include "Words.h"

#include <algorithm>
#include <cmath>

namespace ravlo::helper {
namespace {

constexpr double kWeek = 7 * 24 * 3600.0;

// The words' cores with their capitals: a word whose capitals the user changed was not kept.
std::vector<std::string> cores(const std::string &text)
{
    std::vector<std::string> result;
    for (const auto &word : Words::split(text)) {
        const std::string_view core = Words::parts(word).core;
        // A word with an empty core is dropped, so it counts neither as written nor as changed.
        if (!core.empty())
            result.emplace_back(core);
    }
    return result;
}

} // namespace

AccuracyReport::Counted AccuracyReport::count(const Utterance &utterance)
{
    // The words as they were put in the field: the first correction's "before" (the text after
    // the application's own formatting), else the text returned.
    const std::vector<std::string> returned = cores(utterance.editedFrom.value_or(utterance.finalText));
    Counted counted;
    counted.words = static_cast<std::int64_t>(returned.size());
    if (utterance.edited) {
        const auto errors = WordAlignment::errors(returned, cores(utterance.text));
        // The cap keeps `changed` within `words`, so the kept share in compute() cannot fall below
        // 0.
        counted.changed =
            std::min<std::int64_t>(counted.words, static_cast<std::int64_t>(errors.substitutions + errors.deletions));
    }
    return counted;
}

nlohmann::json AccuracyReport::compute(const std::vector<Utterance> &utterances, double now)
{
    std::vector<Counted> weeks;
    Counted total;
    std::int64_t corrected = 0;
    for (const Utterance &u : utterances) {
        const Counted c = count(u);
        // Totals are added before the age check below, so dictations too old for a window still
        // count here.
        total.words += c.words;
        total.changed += c.changed;
        if (u.edited)
            ++corrected;
        // A creation time later than `now` gives age 0, the newest window; a negative age could
        // not become an index.
        const double age = std::max(0.0, now - u.createdAt);
        // Index 0 is the latest window: an age of 8 days gives floor(8 / 7) = 1.
        const auto back = static_cast<std::size_t>(std::floor(age / kWeek));
        if (back >= static_cast<std::size_t>(kMaxWeeks))
            continue;
        // Growing on demand also creates the skipped windows with 0 words, which become null
        // below.
        if (weeks.size() <= back)
            weeks.resize(back + 1);
        weeks[back].words += c.words;
        weeks[back].changed += c.changed;
    }
    nlohmann::json series = nlohmann::json::array();
    // Walks from the highest index down to 0, so the oldest window comes first.
    for (std::size_t back = weeks.size(); back-- > 0;) {
        const Counted &w = weeks[back];
        nlohmann::json week{{"words", w.words}, {"changed_words", w.changed}};
        week["per_hundred"] =
            w.words > 0 ? nlohmann::json(100.0 * static_cast<double>(w.changed) / static_cast<double>(w.words))
                        : nlohmann::json(nullptr);
        series.push_back(std::move(week));
    }
    const double kept =
        total.words > 0 ? 100.0 * static_cast<double>(total.words - total.changed) / static_cast<double>(total.words)
                        : 0.0;
    return {{"weeks", std::move(series)},
            {"enough_data", total.words >= kEnoughWords},
            {"kept_percent", kept},
            {"words", total.words},
            {"changed_words", total.changed},
            {"dictations", static_cast<std::int64_t>(utterances.size())},
            {"corrected_dictations", corrected}};
}

} // namespace ravlo::helper
