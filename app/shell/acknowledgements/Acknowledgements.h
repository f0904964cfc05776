#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace ravlo::shell {

// The credits of the models and software the application is built with, as the build writes
// them into resources/Acknowledgements.json. Plain values; equality compares every field.
//
// The document is one JSON object:
//     {"groups": [{"title": "...", "entries": [{"name": "...", "license": "...",
//                                                "by": "...", "changes": "..."}]}],
//      "footnote": "..."}
// "groups", "title", "entries", "name" and "license" are required; "footnote", "by" and
// "changes" are optional, and null counts as absent for them (only for them). Keys not listed
// are ignored.
struct Acknowledgements {
    struct Entry {
        QString name;
        QString license;
        std::optional<QString> by;
        std::optional<QString> changes;

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    // A section of the sheet; its title identifies it within the document.
    struct Group {
        QString title;
        QList<Entry> entries;

        friend bool operator==(const Group &, const Group &) = default;
    };

    QList<Group> groups;
    std::optional<QString> footnote;

    friend bool operator==(const Acknowledgements &, const Acknowledgements &) = default;

    // Decodes a whole document. None when the bytes are not JSON, when a required key is
    // missing, or when any value, however deep, has the wrong type: there is no partial result.
    static std::optional<Acknowledgements> decode(const QByteArray &json);
};

} // namespace ravlo::shell
