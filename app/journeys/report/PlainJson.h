#pragma once

#include "engine/protocol/JSONValue.h"

#include <QJsonObject>
#include <QJsonValue>

namespace ravlo::journeys {

// An engine reply value as plain JSON for the report: a string stays a string, a number is a
// floating-point number, a Boolean a Boolean, an object and an array have their members
// converted, null is null.
QJsonValue plain(const JSONValue &value);
QJsonObject plain(const JSONValue::Object &members);

} // namespace ravlo::journeys
