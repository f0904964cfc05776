// The journey file: decodeSpec, every duration it lets through, and the trigger names of its
// steps as the journey reads them.
#include "FuzzSupport.h"

#include "journeys/keys/TriggerNames.h"
#include "journeys/spec/JourneySpec.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ravlo::journeys {
namespace {

using fuzz::check;

// An absent duration passes; a present one must convert, so decodeSpec has to refuse any number
// for which millisecondsOf gives no value.
void checkDuration(const std::optional<double> &seconds)
{
    check(!seconds || millisecondsOf(*seconds).has_value(), "every duration of a decoded spec has its milliseconds");
}

// Expects `spec` to be decoded from these same `bytes`, since Qt's own parse of them serves as the
// reference for the target and the step count.
void useSpec(const Spec &spec, const QByteArray &bytes)
{
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    check(spec.target == object.value(QStringLiteral("target")).toString(), "the target is the file's");
    // A missing or non-array "steps" counts as 0 here, so such a file may only decode to a spec
    // without steps.
    check(spec.steps.size() == std::size_t(object.value(QStringLiteral("steps")).toArray().size()),
          "a spec has one step per element of steps");
    for (const Step &step : spec.steps) {
        for (const auto &seconds : {step.tail, step.wait, step.freeDuring, step.idle})
            checkDuration(seconds);
        for (const KeyEvent &event : step.keys.value_or(std::vector<KeyEvent>{}))
            checkDuration(event.after);
        if (step.trigger) {
            // A name that triggerNamed does not know is no failure here; only a trigger it does
            // return is held to the modes of its input.
            if (const std::optional<Trigger> trigger = triggerNamed(*step.trigger))
                check(Trigger::modes(trigger->input).contains(trigger->mode), "a named trigger has an allowed mode");
        }
    }

    // Keys the format does not name change nothing.
    QJsonObject more = object;
    // The added value holds a "steps" of its own, a number, which must not be mistaken for the
    // top-level list.
    more.insert(QStringLiteral("rv-fuzz-unnamed"), QJsonObject{{QStringLiteral("steps"), 1}});
    // This decodes Qt's compact rewriting rather than the original bytes, so spacing and key order
    // must not change the spec either.
    const Result<Spec, QString> again = decodeSpec(QJsonDocument(more).toJson(QJsonDocument::Compact));
    check(again.ok(), "a decoded file with one more key decodes");
    check(again.value() == spec, "a key the format does not name is ignored");
}

} // namespace
} // namespace ravlo::journeys

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ravlo::fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ravlo;
    const QByteArray bytes = fuzz::bytes(data, size);
    const Result<journeys::Spec, QString> decoded = journeys::decodeSpec(bytes);
    if (decoded)
        journeys::useSpec(decoded.value(), bytes);
    else
        fuzz::check(!decoded.error().isEmpty(), "a refused file says why");
    return 0;
}
