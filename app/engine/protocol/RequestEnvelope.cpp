/*
 * Checks a request's parameters for numbers JSON cannot hold, then writes the operation, a fresh
 * id and the parameters as compact bytes.
 */
#include "RequestEnvelope.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace ravlo {

Result<QByteArray, QString> RequestEnvelope::build(const QString &op, const Param::Object &params)
{
    const Param parameters(params);
    if (const auto path = parameters.firstNonFinitePath())
        return QStringLiteral("the parameter \"%1\" is not a finite number").arg(*path);
    const QJsonObject envelope{
        {QStringLiteral("op"), op},
        {QStringLiteral("id"), freshId()},
        {QStringLiteral("params"), parameters.jsonObject()},
    };
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

QString RequestEnvelope::freshId()
{
    // WithoutBraces matters here: with braces the first of the 8 characters would be "{".
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
}

} // namespace ravlo
