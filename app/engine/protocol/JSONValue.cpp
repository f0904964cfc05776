/*
 * Copies Qt's JSON values into the program's own variant and reads typed values back without
 * converting between kinds. decodeObject leaves the parsing to JsonReader, then membersOf and
 * fromJson call each other down through nested objects until the whole tree is copied. The
 * variant's held alternative decides what each accessor gives back.
 */
#include "JSONValue.h"

#include "JsonReader.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace ravlo {
namespace {

JSONValue::Object membersOf(const QJsonObject &object)
{
    JSONValue::Object members;
    for (auto it = object.begin(); it != object.end(); ++it)
        members.emplace(it.key(), JSONValue::fromJson(it.value()));
    return members;
}

} // namespace

JSONValue JSONValue::fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Object:
        return membersOf(value.toObject());
    case QJsonValue::Array: {
        Array elements;
        for (const QJsonValue &element : value.toArray())
            elements.push_back(fromJson(element));
        return elements;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return nullptr;
}

Result<JSONValue::Object, QString> JSONValue::decodeObject(const QByteArray &reply)
{
    const Result<QJsonObject, QString> parsed = JsonReader::parseReply(reply);
    if (!parsed)
        return parsed.error();
    return membersOf(parsed.value());
}

std::optional<QString> JSONValue::toString() const
{
    if (const QString *text = std::get_if<QString>(&value_))
        return *text;
    return std::nullopt;
}

std::optional<double> JSONValue::toNumber() const
{
    if (const double *number = std::get_if<double>(&value_))
        return *number;
    return std::nullopt;
}

std::optional<qint64> JSONValue::toWholeNumber() const
{
    // 2^63 is the first double above every 64-bit integer; -2^63 is the lowest of them.
    constexpr double kLimit = 9223372036854775808.0;
    const std::optional<double> number = toNumber();
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    const double whole = std::trunc(*number);
    // The range is tested after truncation and before the cast. The upper bound is excluded
    // because 2^63 itself does not fit, the lower one is allowed because -2^63 does. In range,
    // -3.7 gives -3.
    if (whole < -kLimit || whole >= kLimit)
        return std::nullopt;
    return static_cast<qint64>(whole);
}

std::optional<bool> JSONValue::toBool() const
{
    if (const bool *flag = std::get_if<bool>(&value_))
        return *flag;
    return std::nullopt;
}

} // namespace ravlo
