#pragma once

#include "Param.h"

#include "outcome/Result.h"

#include <QByteArray>
#include <QString>

namespace ravlo {

// The request envelope: one JSON object with exactly "op" (the operation name), "id" (a fresh
// tag of 8 lower-case hexadecimal digits that nobody reads back) and "params" (the parameters
// converted by Param::jsonObject, an empty object when there are none), written compactly on
// one line. The transport adds the line feed that ends it on the wire.
class RequestEnvelope {
public:
    // The envelope's bytes, or the writer's error text when a parameter cannot be written as
    // JSON (a double that is not finite); then nothing should be sent.
    static Result<QByteArray, QString> build(const QString &op, const Param::Object &params);

    // The first 8 characters of a new random UUID, lower-cased.
    static QString freshId();
};

} // namespace ravlo
