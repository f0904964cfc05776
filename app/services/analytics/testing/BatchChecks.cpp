#include "BatchChecks.h"

#include "services/analytics/Allowed.h"
#include "services/analytics/Event.h"
#include "services/analytics/EventObject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <set>

namespace ravlo::testing {

namespace {

using analytics::Allowed;

// The client sends the head of its queue, at most this many events at a time.
constexpr qsizetype kMostEventsPerBatch = 40;
using analytics::EventObject;

const std::set<QString> &eventNames()
{
    static const std::set<QString> names = [] {
        std::set<QString> made;
        for (const analytics::Event event : analytics::allEvents())
            made.insert(analytics::eventName(event));
        made.insert(EventObject::createAliasEvent());
        return made;
    }();
    return names;
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// Checks one event object; `where` names it in the sentences.
class EventCheck {
public:
    EventCheck(const QJsonObject &event, int place, QStringList &found) : event_(event), found_(found)
    {
        const QJsonValue name = event.value(EventObject::eventMember());
        where_ = QStringLiteral("event %1").arg(place);
        if (name.isString())
            where_ += QStringLiteral(" (%1)").arg(quoted(name.toString()));
    }

    void run()
    {
        checkName();
        checkText(EventObject::distinctIdMember());
        checkText(EventObject::timestampMember());
        checkMembers();
        checkProperties();
    }

private:
    void note(const QString &breach) { found_.append(where_ + QStringLiteral(": ") + breach); }

    bool isAlias() const
    {
        return event_.value(EventObject::eventMember()).toString() == EventObject::createAliasEvent();
    }

    void checkName()
    {
        const QJsonValue name = event_.value(EventObject::eventMember());
        if (!name.isString())
            note(QStringLiteral("\"event\" is missing or not a text"));
        else if (eventNames().count(name.toString()) == 0)
            note(QStringLiteral("the event name is not in the vocabulary"));
    }

    void checkText(const QString &member)
    {
        const QJsonValue value = event_.value(member);
        if (!value.isString() || value.toString().isEmpty())
            note(QStringLiteral("%1 is missing, empty or not a text").arg(quoted(member)));
    }

    void checkMembers()
    {
        static const std::set<QString> members = {EventObject::eventMember(), EventObject::distinctIdMember(),
                                                  EventObject::timestampMember(), EventObject::propertiesMember()};
        for (auto it = event_.begin(); it != event_.end(); ++it) {
            if (members.count(it.key()) != 0)
                continue;
            if (it.key() == EventObject::aliasMember() && isAlias())
                checkText(it.key());
            else
                note(QStringLiteral("the member %1 is not one the client writes").arg(quoted(it.key())));
        }
        if (isAlias() && !event_.contains(EventObject::aliasMember()))
            note(QStringLiteral("the alias event has no \"alias\""));
    }

    void checkProperties()
    {
        const QJsonValue properties = event_.value(EventObject::propertiesMember());
        if (!properties.isObject()) {
            note(QStringLiteral("\"properties\" is missing or not an object"));
            return;
        }
        const QJsonObject object = properties.toObject();
        if (object.value(EventObject::libraryProperty()) != QJsonValue(EventObject::libraryName()))
            note(QStringLiteral("the property %1 is not %2")
                     .arg(quoted(EventObject::libraryProperty()), quoted(EventObject::libraryName())));
        for (auto it = object.begin(); it != object.end(); ++it)
            if (it.key() != EventObject::libraryProperty())
                checkProperty(it.key(), it.value());
    }

    void checkProperty(const QString &key, const QJsonValue &value)
    {
        if (Allowed::keys().count(key) == 0)
            note(QStringLiteral("the property key %1 is not allowed").arg(quoted(key)));
        if (value.isString()) {
            if (Allowed::values().count(value.toString()) == 0)
                note(QStringLiteral("the text value %1 of %2 is not allowed")
                         .arg(quoted(value.toString()), quoted(key)));
        } else if (!value.isDouble() && !value.isBool()) {
            note(QStringLiteral("the value of %1 is neither a number, a flag nor a text").arg(quoted(key)));
        }
    }

    const QJsonObject &event_;
    QStringList &found_;
    QString where_;
};

} // namespace

QStringList batchViolations(const QByteArray &body, QJsonObject &json)
{
    QStringList found;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        json = {};
        found.append(QStringLiteral("the body is not a JSON object: ") +
                     (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("another value")));
        return found;
    }
    json = document.object();
    if (const QJsonValue key = json.value(QStringLiteral("api_key")); !key.isString() || key.toString().isEmpty())
        found.append(QStringLiteral("\"api_key\" is missing, empty or not a text"));
    for (auto it = json.begin(); it != json.end(); ++it)
        if (it.key() != QStringLiteral("api_key") && it.key() != QStringLiteral("batch"))
            found.append(
                QStringLiteral("the body has the member %1 beside \"api_key\" and \"batch\"").arg(quoted(it.key())));
    const QJsonValue batch = json.value(QStringLiteral("batch"));
    if (!batch.isArray()) {
        found.append(QStringLiteral("\"batch\" is missing or not an array"));
        return found;
    }
    const QJsonArray events = batch.toArray();
    if (events.isEmpty())
        found.append(QStringLiteral("\"batch\" holds no event"));
    if (events.size() > kMostEventsPerBatch)
        found.append(
            QStringLiteral("\"batch\" holds %1 events, more than %2").arg(events.size()).arg(kMostEventsPerBatch));
    int place = 0;
    for (const QJsonValue &event : events) {
        ++place;
        if (!event.isObject()) {
            found.append(QStringLiteral("event %1: not an object").arg(place));
            continue;
        }
        const QJsonObject object = event.toObject();
        EventCheck(object, place, found).run();
    }
    return found;
}

} // namespace ravlo::testing
