/*
 * Turns the engine's JSON answer to "precision" into plain values, tolerating odd content. A reply
 * of the wrong outer shape gives no report at all, while a bad field inside a good shape falls
 * back to its default. Lookups go through member(), and numbers then pass replyNumber(), which
 * StorageSection uses for its own replies too. ravloGb() works on the parsed values alone.
 */
#include "PrecisionReport.h"

#include <cmath>

namespace ravlo::settings {

namespace {

// 2^63: the first double beyond the range of a 64-bit whole number.
constexpr double kPrecisionWholeLimit = 9223372036854775808.0;

// The pointer leads into `object`, so it must not outlive it. Null means the key is missing.
const JSONValue *member(const JSONValue::Object &object, const QString &key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

std::optional<QString> replyText(const JSONValue::Object &object, const QString &key)
{
    const JSONValue *value = member(object, key);
    return value ? value->toString() : std::nullopt;
}

PrecisionReport::Machine readMachine(const JSONValue::Object &machine)
{
    PrecisionReport::Machine read;
    read.chip = replyText(machine, QStringLiteral("chip")).value_or(QStringLiteral("This computer"));
    // Falling back on the field's own initial value keeps the default in one place, the struct:
    // without "total_ram_gb" the total stays 16.
    read.totalRamGb = replyNumber(machine, QStringLiteral("total_ram_gb")).value_or(read.totalRamGb);
    read.availableRamGb = replyNumber(machine, QStringLiteral("available_ram_gb")).value_or(read.availableRamGb);
    return read;
}

std::optional<PrecisionOptionInfo> readOption(const JSONValue &element)
{
    const JSONValue::Object *option = element.toObject();
    if (!option)
        return std::nullopt;
    std::optional<QString> key = replyText(*option, QStringLiteral("key"));
    std::optional<QString> label = replyText(*option, QStringLiteral("label"));
    if (!key || !label)
        return std::nullopt;
    return PrecisionOptionInfo{*std::move(key), *std::move(label),
                               replyNumber(*option, QStringLiteral("serving_peak_gb")).value_or(0)};
}

} // namespace

std::optional<double> replyNumber(const JSONValue::Object &object, const QString &key)
{
    const JSONValue *value = member(object, key);
    const std::optional<double> number = value ? value->toNumber() : std::nullopt;
    // NaN needs the isfinite() test, because comparing it with the limit is false. Both ends are
    // refused, so -2^63 gives nothing either.
    if (!number || !std::isfinite(*number) || std::abs(*number) >= kPrecisionWholeLimit)
        return std::nullopt;
    return number;
}

std::optional<PrecisionReport> PrecisionReport::read(const JSONValue::Object &reply)
{
    const JSONValue *machine = member(reply, QStringLiteral("machine"));
    const JSONValue *options = member(reply, QStringLiteral("options"));
    if (!machine || !machine->toObject() || !options || !options->toArray())
        return std::nullopt;
    PrecisionReport report;
    report.current = replyText(reply, QStringLiteral("current"));
    report.machine = readMachine(*machine->toObject());
    for (const JSONValue &element : *options->toArray()) {
        if (std::optional<PrecisionOptionInfo> option = readOption(element))
            report.options.push_back(*std::move(option));
    }
    return report;
}

double PrecisionReport::ravloGb(bool transcribesInApp, double shippedModelGb) const
{
    if (transcribesInApp)
        return shippedModelGb;
    if (!current || current->isEmpty())
        return 0;
    // The first option with the key wins. With current "q8" and peaks of 1.2 for "q4" and 2.6 for
    // "q8", the result is 2.6.
    for (const PrecisionOptionInfo &option : options) {
        if (option.key == *current)
            return option.servingPeakGb;
    }
    return 0;
}

} // namespace ravlo::settings
