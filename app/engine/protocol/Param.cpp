/*
 * Converts a request parameter tree to Qt JSON, and searches the same tree for a double that JSON
 * has no way to write. Both walks recurse through objects and arrays; the search ends at the first
 * hit, and each level puts its own step in front of the path on the way back up.
 */
#include "Param.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace ravlo {
namespace {

// `prefix` followed by the path below it ("" for the value itself).
QString joined(const QString &prefix, const QString &inner)
{
    if (inner.isEmpty())
        return prefix;
    // An index follows its key without a dot: "b" and "[2]" give "b[2]", then "a" in front gives
    // "a.b[2]".
    if (inner.startsWith(u'['))
        return prefix + inner;
    return prefix + u'.' + inner;
}

} // namespace

QJsonValue Param::jsonObject() const
{
    switch (kind()) {
    case Kind::string:
        return std::get<QString>(value_);
    case Kind::int_:
        return std::get<qint64>(value_);
    case Kind::double_:
        return std::get<double>(value_);
    case Kind::bool_:
        return std::get<bool>(value_);
    case Kind::object: {
        QJsonObject object;
        for (const auto &[key, member] : std::get<Object>(value_))
            object.insert(key, member.jsonObject());
        return object;
    }
    case Kind::array: {
        QJsonArray array;
        for (const Param &element : std::get<Array>(value_))
            array.append(element.jsonObject());
        return array;
    }
    case Kind::null:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

std::optional<QString> Param::firstNonFinitePath() const
{
    switch (kind()) {
    case Kind::double_:
        // An empty path means this value itself is at fault; nullopt means nothing was found.
        if (!std::isfinite(std::get<double>(value_)))
            return QString();
        break;
    case Kind::object:
        // The map is sorted, so "first" follows key order, not the order written.
        for (const auto &[key, member] : std::get<Object>(value_)) {
            if (const auto inner = member.firstNonFinitePath())
                return joined(key, *inner);
        }
        break;
    case Kind::array: {
        const Array &elements = std::get<Array>(value_);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (const auto inner = elements[i].firstNonFinitePath())
                return joined(QStringLiteral("[%1]").arg(i), *inner);
        }
        break;
    }
    default:
        break;
    }
    return std::nullopt;
}

} // namespace ravlo
