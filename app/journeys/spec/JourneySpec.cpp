/*
 * Turns the bytes of a journey file into a Spec in three stages, each reached only when the one
 * before it succeeded: parse the bytes to one JSON object, let the records read their keys, then
 * check the durations. The records share one JsonReader, which keeps the problem it met; the
 * read() functions return their record without asking for it, and decodeSpec() asks once
 * afterwards. A record read after a problem is thus never handed out.
 */
#include "JourneySpec.h"

#include "engine/protocol/JsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>

#include <cmath>

namespace ravlo::journeys {
namespace {

// An empty list stays an empty QStringList, so an empty array and an absent key remain different.
// The strings are moved out of the parameter, which is this function's own copy.
std::optional<QStringList> stringList(std::optional<std::vector<QString>> strings)
{
    if (!strings)
        return std::nullopt;
    return QStringList(std::make_move_iterator(strings->begin()), std::make_move_iterator(strings->end()));
}

Result<QJsonObject, QString> parseObject(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Must come before the isObject() check: a failed parse leaves a null document, which is no
    // object either, and the reason and offset would be lost.
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("the journey file is not valid JSON (%1 at offset %2)")
            .arg(parseError.errorString())
            .arg(parseError.offset);
    if (!document.isObject())
        return QStringLiteral("the journey file is not a JSON object");
    return document.object();
}

// The first duration of the spec without a millisecondsOf(), as the error that names it; none
// when every duration has one. Durations are checked in the order the records read their keys.
std::optional<QString> durationProblem(const Spec &spec)
{
    const auto problem = [](const QString &path, const std::optional<double> &seconds) -> std::optional<QString> {
        if (!seconds || millisecondsOf(*seconds))
            return std::nullopt;
        return QStringLiteral("the key \"%1\" must be a duration whose milliseconds fit 64 bits, found the number %2")
            .arg(path, QString::number(*seconds, 'g', QLocale::FloatingPointShortest));
    };
    for (std::size_t i = 0; i < spec.steps.size(); ++i) {
        const Step &step = spec.steps[i];
        const QString path = QStringLiteral("steps[%1].").arg(i);
        // This loop, the key events and the loop after them repeat the order of Step::read() by
        // hand. A new duration field has to be added here too, at its place, or decodeSpec() lets
        // values through that have no milliseconds.
        for (const auto &[key, seconds] : {std::pair{"tail", step.tail}, std::pair{"wait", step.wait}}) {
            if (auto text = problem(path + QLatin1String(key), seconds))
                return text;
        }
        if (step.keys) {
            for (std::size_t k = 0; k < step.keys->size(); ++k) {
                if (auto text = problem(path + QStringLiteral("keys[%1].after").arg(k), (*step.keys)[k].after))
                    return text;
            }
        }
        for (const auto &[key, seconds] : {std::pair{"freeDuring", step.freeDuring}, std::pair{"idle", step.idle}}) {
            if (auto text = problem(path + QLatin1String(key), seconds))
                return text;
        }
    }
    return std::nullopt;
}

} // namespace

Correction Correction::read(JsonReader &reader)
{
    Correction correction;
    correction.from = reader.requiredString("from");
    correction.to = reader.requiredString("to");
    return correction;
}

KeyEvent KeyEvent::read(JsonReader &reader)
{
    KeyEvent event;
    event.key = reader.requiredString("key");
    event.down = reader.requiredBool("down");
    event.mods = stringList(reader.optionalList<QString>("mods"));
    event.after = reader.optionalNumber("after");
    return event;
}

Step Step::read(JsonReader &reader)
{
    Step step;
    step.note = reader.optionalString("note");
    step.dictate = reader.optionalString("dictate");
    step.tail = reader.optionalNumber("tail");
    step.wait = reader.optionalNumber("wait");
    step.correct = reader.optionalRecord<Correction>("correct");
    step.press = reader.optionalString("press");
    step.snapshot = reader.optionalString("snapshot");
    step.trigger = reader.optionalString("trigger");
    step.via = reader.optionalString("via");
    step.keys = reader.optionalList<KeyEvent>("keys");
    step.probe = reader.optionalString("probe");
    step.free = reader.optionalBool("free");
    step.freeDuring = reader.optionalNumber("freeDuring");
    step.idle = reader.optionalNumber("idle");
    step.memory = reader.optionalString("memory");
    step.panes = stringList(reader.optionalList<QString>("panes"));
    return step;
}

Spec Spec::read(JsonReader &reader)
{
    Spec spec;
    spec.target = reader.requiredString("target");
    spec.padLog = reader.requiredString("padLog");
    spec.padCommands = reader.requiredString("padCommands");
    spec.report = reader.requiredString("report");
    spec.steps = reader.requiredList<Step>("steps");
    spec.targetArgs = stringList(reader.optionalList<QString>("targetArgs"));
    spec.webTitle = reader.optionalBool("webTitle");
    return spec;
}

Result<Spec, QString> decodeSpec(const QByteArray &bytes)
{
    const Result<QJsonObject, QString> object = parseObject(bytes);
    if (!object)
        return object.error();
    JsonReader reader(object.value());
    Spec spec = Spec::read(reader);
    // Asked before the durations are looked at, so a type error in a late step is reported ahead
    // of an oversized wait in the first one.
    if (reader.failed())
        return reader.error();
    if (std::optional<QString> problem = durationProblem(spec))
        return *std::move(problem);
    return spec;
}

std::optional<std::chrono::milliseconds> millisecondsOf(double seconds)
{
    // 2^63, exactly representable: every double below it (and from -2^63 on) converts exactly.
    constexpr double kLimit = 9223372036854775808.0;
    // The product can overflow to infinity although the seconds are finite, as for the largest
    // double, so the check below looks at the result and not at the argument.
    const double milliseconds = std::trunc(seconds * 1000.0);
    // The upper limit itself is refused, as 2^63 is one more than the type holds, while -2^63
    // fits. Casting a double outside that range would be undefined behaviour. For 9.3e15 s the
    // count is 9.3e18, above the limit of about 9.22e18, hence none.
    if (!std::isfinite(milliseconds) || milliseconds < -kLimit || milliseconds >= kLimit)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(milliseconds));
}

} // namespace ravlo::journeys
