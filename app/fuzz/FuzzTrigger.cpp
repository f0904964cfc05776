// The trigger's stored form inside the settings document (a preset name, or an object with
// "modifier" or "code" and "modifiers", and "mode"), and every text made from what it read.
#include "FuzzSupport.h"

#include "core/keys/Trigger.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ravlo {
namespace {

using fuzz::check;

void useTrigger(const Trigger &trigger)
{
    check(Trigger::modes(trigger.input).contains(trigger.mode), "a read trigger has a mode its input allows");
    const std::optional<Trigger> again = Trigger::fromJson(trigger.toJson());
    check(again.has_value(), "a written trigger reads");
    check(*again == trigger, "a written trigger reads back as the same trigger");
    check(qHash(*again) == qHash(trigger), "equal triggers hash alike");
    check(trigger.isPreset() == (trigger.rawValue() != QLatin1String("custom")), "presets have names");
    (void)Trigger::problem(trigger.input);
    (void)trigger.title();
    (void)trigger.action();
    (void)trigger.finish();
    check(!trigger.caps().isEmpty(), "a trigger has key caps");
}

} // namespace
} // namespace ravlo

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ravlo::fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ravlo;
    // The bytes are one JSON value of any kind (a document holds only objects and arrays).
    const QByteArray text = QByteArrayLiteral("[") + fuzz::bytes(data, size) + QByteArrayLiteral("\n]");
    const QJsonArray array = QJsonDocument::fromJson(text).array();
    if (array.size() != 1)
        return 0;
    const QJsonValue value = array.first();
    const std::optional<Trigger> trigger = Trigger::fromJson(value);
    fuzz::check(trigger.has_value() || !value.isString(), "a string always reads as a trigger");
    if (trigger)
        useTrigger(*trigger);
    return 0;
}
