/*
 * Converts engine values to Qt JSON by mutual recursion: the value overload handles scalars and
 * arrays and hands objects to the member overload, which calls back for each member.
 */
#include "PlainJson.h"

#include <QJsonArray>

namespace ravlo::journeys {

QJsonValue plain(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::string:
        // Each accessor result is dereferenced without a check because kind() has already selected
        // the matching type.
        return *value.toString();
    case JSONValue::Kind::number:
        return *value.toNumber();
    case JSONValue::Kind::bool_:
        return *value.toBool();
    case JSONValue::Kind::object:
        return plain(*value.toObject());
    case JSONValue::Kind::array: {
        QJsonArray elements;
        for (const JSONValue &element : *value.toArray())
            elements.append(plain(element));
        return elements;
    }
    case JSONValue::Kind::null:
        break;
    }
    // Reached through the null case.
    return QJsonValue(QJsonValue::Null);
}

QJsonObject plain(const JSONValue::Object &members)
{
    QJsonObject object;
    for (const auto &[key, member] : members)
        object.insert(key, plain(member));
    return object;
}

} // namespace ravlo::journeys
