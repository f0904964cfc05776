/*
 * Reads the update feed's JSON into an UpdateFeed, stopping at the first fault. The problem texts
 * begin with "it" or "its" because UpdateCheck::judge puts them after "the feed is not valid:".
 */
#include "UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace ravlo::updates {
namespace {

// The text of member `name`, or a Problem when it is missing (and required) or not text.
Outcome<QString> textMember(const QJsonObject &object, const QString &name, bool required)
{
    const QJsonValue value = object.value(name);
    // A missing member is undefined, while a JSON null is a value: leaving out "notes" gives empty
    // text, but "notes": null is refused as not text.
    if (value.isUndefined() && !required)
        return QString();
    if (!value.isString())
        return Problem{QStringLiteral("its \"%1\" is %2")
                           .arg(name, value.isUndefined() ? QStringLiteral("missing") : QStringLiteral("not text"))};
    return value.toString();
}

} // namespace

Outcome<UpdateFeed> UpdateFeed::parse(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Problem{QStringLiteral("it is not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset)};
    if (!document.isObject())
        return Problem{QStringLiteral("it is not a JSON object")};
    const QJsonObject object = document.object();
    const Outcome<QString> version = textMember(object, QStringLiteral("version"), true);
    if (!version)
        return version.error();
    const Outcome<QString> notes = textMember(object, QStringLiteral("notes"), false);
    if (!notes)
        return notes.error();
    const Outcome<QString> url = textMember(object, QStringLiteral("url"), true);
    if (!url)
        return url.error();
    const QUrl page(url.value(), QUrl::StrictMode);
    if (!page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty())
        return Problem{QStringLiteral("its download page \"%1\" is not an https address").arg(url.value())};
    return UpdateFeed{version.value(), notes.value(), page};
}

} // namespace ravlo::updates
