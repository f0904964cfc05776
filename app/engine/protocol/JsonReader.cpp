/*
 * Parses a reply's bytes and checks the type of each member before handing its value over. The
 * typed readers all go through member, which looks the key up and deals with absent and null, then
 * matches checks the type and words the error. Child readers carry their path and a pointer to the
 * root reader, so a whole tree of records shares one error. A failed read gives an empty value and
 * reading goes on, so the result counts only once failed() has been asked at the end.
 */
#include "JsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>

namespace ravlo {
namespace {

// Gives the "found" part of a type error. A number is shown with its value, because "must be an
// integer, found a number" would not tell why 1.5 was refused.
QString describe(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a Boolean");
    case QJsonValue::Double:
        return QStringLiteral("the number ") + QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// Whether a JSON number has a whole value that a 64-bit integer holds exactly. Two different
// fallbacks tell "not a whole number in range" apart from every real value.
bool isInteger(const QJsonValue &value)
{
    // For 1.5 the fallbacks come back as 0 and 1 and differ; for 7 both calls give 7. A real 0
    // gives 0 twice, which a single fallback of 0 could not tell from a failure.
    return value.isDouble() && value.toInteger(0) == value.toInteger(1);
}

// "the key" for members, "the element" for list elements.
QString subject(const QString &path)
{
    // "post.commands[0]" is named as an element, "post.commands[0].count" as a key.
    return path.endsWith(u']') ? QStringLiteral("the element \"%1\"").arg(path)
                               : QStringLiteral("the key \"%1\"").arg(path);
}

} // namespace

Result<QJsonObject, QString> JsonReader::parseReply(const QByteArray &reply)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &parseError);
    // Tested before isObject, since a failed parse leaves a null document that would be reported
    // as "not a JSON object", without the offset.
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("the reply is not valid JSON (%1 at offset %2)")
            .arg(parseError.errorString())
            .arg(parseError.offset);
    if (!document.isObject())
        return QStringLiteral("the reply is not a JSON object");
    return document.object();
}

QString JsonReader::requiredString(const char *key)
{
    const auto value = member(key, Expect::string, true);
    // The empty string after a failure looks like a genuine empty one; only failed() tells them
    // apart.
    return value ? value->toString() : QString();
}

double JsonReader::requiredNumber(const char *key)
{
    const auto value = member(key, Expect::number, true);
    return value ? value->toDouble() : 0.0;
}

qint64 JsonReader::requiredInteger(const char *key)
{
    const auto value = member(key, Expect::integer, true);
    return value ? value->toInteger() : 0;
}

bool JsonReader::requiredBool(const char *key)
{
    const auto value = member(key, Expect::boolean, true);
    return value && value->toBool();
}

std::optional<QString> JsonReader::optionalString(const char *key)
{
    const auto value = member(key, Expect::string, false);
    return value ? std::optional(value->toString()) : std::nullopt;
}

std::optional<double> JsonReader::optionalNumber(const char *key)
{
    const auto value = member(key, Expect::number, false);
    return value ? std::optional(value->toDouble()) : std::nullopt;
}

std::optional<qint64> JsonReader::optionalInteger(const char *key)
{
    const auto value = member(key, Expect::integer, false);
    return value ? std::optional(value->toInteger()) : std::nullopt;
}

std::optional<bool> JsonReader::optionalBool(const char *key)
{
    const auto value = member(key, Expect::boolean, false);
    return value ? std::optional(value->toBool()) : std::nullopt;
}

QString JsonReader::pathOf(const char *key) const
{
    const QString name = QString::fromUtf8(key);
    // The root's path is empty, so its keys stand alone; below it, "post" and "count" give
    // "post.count".
    return path_.isEmpty() ? name : path_ + u'.' + name;
}

std::optional<QJsonValue> JsonReader::member(const char *key, Expect expect, bool required)
{
    const QJsonValue value = object_.value(QLatin1String(key));
    // Absent and null are settled before the type check, so an optional null never counts as a
    // wrong type.
    if (value.isUndefined() || value.isNull()) {
        if (required)
            fail(QStringLiteral("the required key \"%1\" is %2")
                     .arg(pathOf(key), value.isNull() ? QLatin1String("null") : QLatin1String("missing")));
        return std::nullopt;
    }
    // `required` plays no part here: a present value of the wrong type fails the reading for
    // optional keys too.
    if (!matches(value, expect, pathOf(key)))
        return std::nullopt;
    return value;
}

bool JsonReader::matches(const QJsonValue &value, Expect expect, const QString &path)
{
    bool fits = false;
    switch (expect) {
    case Expect::string:
        fits = value.isString();
        break;
    case Expect::number:
        fits = value.isDouble();
        break;
    case Expect::integer:
        fits = isInteger(value);
        break;
    case Expect::boolean:
        fits = value.isBool();
        break;
    case Expect::object:
        fits = value.isObject();
        break;
    case Expect::array:
        fits = value.isArray();
        break;
    }
    // One arg call fills the three markers in a single pass, so a "%2" inside a key's own name is
    // not replaced.
    if (!fits)
        fail(QStringLiteral("%1 must be %2, found %3")
                 .arg(subject(path), QLatin1String(nameOf(expect)), describe(value)));
    return fits;
}

const char *JsonReader::nameOf(Expect expect)
{
    switch (expect) {
    case Expect::string:
        return "a string";
    case Expect::number:
        return "a number";
    case Expect::integer:
        return "an integer";
    case Expect::boolean:
        return "a Boolean";
    case Expect::object:
        return "an object";
    case Expect::array:
        return "an array";
    }
    return "a value";
}

void JsonReader::fail(const QString &text)
{
    // An empty error means success, so `text` must never be empty. Later errors are dropped, and
    // the one kept names the first problem met.
    if (root_->error_.isEmpty())
        root_->error_ = text;
}

} // namespace ravlo
