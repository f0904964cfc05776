#pragma once

#include <QString>

namespace ravlo::analytics {

// The names that the analytics client writes into an event object itself, outside the
// allow-lists. An event object is
//     {"event": NAME, "distinct_id": ID, "timestamp": "2026-12-14T15:10:26Z",
//      "properties": {"$lib": "ravlo-linux", ...the scrubbed properties...}}
// and the alias event, recorded when an account's user id replaces the install id, adds the
// previous id at the top level: {"event": "$create_alias", ..., "alias": PREVIOUS_ID}.
struct EventObject {
    EventObject() = delete;

    static QString eventMember() { return QStringLiteral("event"); }
    static QString distinctIdMember() { return QStringLiteral("distinct_id"); }
    static QString timestampMember() { return QStringLiteral("timestamp"); }
    static QString propertiesMember() { return QStringLiteral("properties"); }
    static QString aliasMember() { return QStringLiteral("alias"); }

    static QString createAliasEvent() { return QStringLiteral("$create_alias"); }

    // The property naming the sending library, in every event, and its value on Linux.
    static QString libraryProperty() { return QStringLiteral("$lib"); }
    static QString libraryName() { return QStringLiteral("ravlo-linux"); }
};

} // namespace ravlo::analytics
