#pragma once

#include "outcome/Result.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <type_traits>
#include <vector>

namespace ravlo {

// Strict reading of an engine reply into a record, with the rules every reply record follows:
// - a required key that is absent, null or of another type fails the whole reply;
// - an optional key that is absent or null gives nothing (the record supplies its default);
//   present with another type it fails the whole reply like a required one;
// - integers are JSON numbers with a whole value that fits 64 bits, numbers any JSON number,
//   Booleans only true and false, strings only strings; a list is a JSON array whose every
//   element must read;
// - keys that are not read are ignored, at every level.
//
// A record type `R` reads itself with `static R read(JsonReader &reader)`, calling the member
// functions below; a failed read keeps the first error and the reads after it give empty values
// that are thrown away. The error is a readable text naming the key by its path from the top of
// the reply, for example: the key "post.commands[0].count" must be an integer, found 1.5.
//
// Not thread-safe; a reader lives for one decoding, on one thread.
class JsonReader {
public:
    // Reads the whole reply object.
    explicit JsonReader(const QJsonObject &object) : object_(object), root_(this) {}
    JsonReader(const JsonReader &) = delete;
    JsonReader &operator=(const JsonReader &) = delete;

    // The reply's bytes as a JSON object (the final line feed is allowed), or the error text
    // ("the reply is not valid JSON (...)", "the reply is not a JSON object").
    static Result<QJsonObject, QString> parseReply(const QByteArray &reply);

    // The whole reply decoded as `Record`, or the decoder's error text.
    template <typename Record> static Result<Record, QString> decode(const QByteArray &reply);

    bool failed() const { return !root_->error_.isEmpty(); }
    const QString &error() const { return root_->error_; }

    QString requiredString(const char *key);
    double requiredNumber(const char *key);
    qint64 requiredInteger(const char *key);
    bool requiredBool(const char *key);
    // Elements are QString or a record type.
    template <typename Element> std::vector<Element> requiredList(const char *key);

    std::optional<QString> optionalString(const char *key);
    std::optional<double> optionalNumber(const char *key);
    std::optional<qint64> optionalInteger(const char *key);
    std::optional<bool> optionalBool(const char *key);
    template <typename Record> std::optional<Record> optionalRecord(const char *key);
    template <typename Element> std::optional<std::vector<Element>> optionalList(const char *key);

private:
    enum class Expect { string, number, integer, boolean, object, array };

    JsonReader(const QJsonObject &object, QString path, JsonReader *root)
        : object_(object), path_(std::move(path)), root_(root)
    {}

    QString pathOf(const char *key) const;
    // The member when it is present, not null and of the expected type. Otherwise nothing; a
    // missing or null required member, or one of another type, fails the reading.
    std::optional<QJsonValue> member(const char *key, Expect expect, bool required);
    // Whether `value` is of the expected type; fails the reading when it is not.
    bool matches(const QJsonValue &value, Expect expect, const QString &path);
    void fail(const QString &text);
    static const char *nameOf(Expect expect);

    template <typename Element> std::vector<Element> elements(const QJsonArray &array, const QString &path);

    QJsonObject object_;
    QString path_;
    JsonReader *root_;
    QString error_; // used only in the root reader
};

template <typename Record> Result<Record, QString> JsonReader::decode(const QByteArray &reply)
{
    const Result<QJsonObject, QString> parsed = parseReply(reply);
    if (!parsed)
        return parsed.error();
    JsonReader reader(parsed.value());
    Record record = Record::read(reader);
    if (reader.failed())
        return reader.error();
    return record;
}

template <typename Element> std::vector<Element> JsonReader::requiredList(const char *key)
{
    const std::optional<QJsonValue> value = member(key, Expect::array, true);
    return value ? elements<Element>(value->toArray(), pathOf(key)) : std::vector<Element>{};
}

template <typename Element> std::optional<std::vector<Element>> JsonReader::optionalList(const char *key)
{
    const std::optional<QJsonValue> value = member(key, Expect::array, false);
    if (!value)
        return std::nullopt;
    return elements<Element>(value->toArray(), pathOf(key));
}

template <typename Record> std::optional<Record> JsonReader::optionalRecord(const char *key)
{
    const std::optional<QJsonValue> value = member(key, Expect::object, false);
    if (!value)
        return std::nullopt;
    JsonReader child(value->toObject(), pathOf(key), root_);
    return Record::read(child);
}

template <typename Element> std::vector<Element> JsonReader::elements(const QJsonArray &array, const QString &path)
{
    std::vector<Element> result;
    result.reserve(static_cast<std::size_t>(array.size()));
    for (qsizetype i = 0; i < array.size() && !failed(); ++i) {
        const QJsonValue value = array.at(i);
        const QString elementPath = path + QStringLiteral("[%1]").arg(i);
        if constexpr (std::is_same_v<Element, QString>) {
            if (matches(value, Expect::string, elementPath))
                result.push_back(value.toString());
        } else {
            if (matches(value, Expect::object, elementPath)) {
                JsonReader child(value.toObject(), elementPath, root_);
                result.push_back(Element::read(child));
            }
        }
    }
    return result;
}

} // namespace ravlo
