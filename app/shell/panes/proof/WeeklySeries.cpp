/*
 * Reads the weekly figures from a reply and offers them without their gaps. A missing or malformed
 * list gives nothing, while a malformed week inside a valid list costs just that week its figure.
 */
#include "WeeklySeries.h"

namespace ravlo::shell {

std::optional<WeeklySeries> readWeeks(const JSONValue::Object &reply)
{
    const auto found = reply.find(QStringLiteral("weeks"));
    if (found == reply.end())
        return std::nullopt;
    const JSONValue::Array *weeks = found->second.toArray();
    if (!weeks)
        return std::nullopt;
    WeeklySeries series;
    series.reserve(weeks->size());
    for (const JSONValue &week : *weeks) {
        std::optional<double> perHundred;
        if (const JSONValue::Object *members = week.toObject()) {
            if (const auto value = members->find(QStringLiteral("per_hundred")); value != members->end())
                perHundred = value->second.toNumber();
        }
        // Pushed even when empty, so that an element's index remains its week's position in the
        // reply.
        series.push_back(perHundred);
    }
    return series;
}

std::vector<double> shownWeeks(const WeeklySeries &weeks)
{
    std::vector<double> shown;
    for (const std::optional<double> &week : weeks) {
        if (week)
            shown.push_back(*week);
    }
    return shown;
}

} // namespace ravlo::shell
