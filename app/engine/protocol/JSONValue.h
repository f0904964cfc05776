#pragma once

#include "outcome/Result.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <concepts>
#include <cstddef>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace ravlo {

// One value of an engine reply read without a record of its own. Every JSON number, integral
// or not, is a number (a double); true and false are Booleans, never numbers. Equality
// compares kind and value.
class JSONValue {
public:
    using Object = std::map<QString, JSONValue>;
    using Array = std::vector<JSONValue>;

    enum class Kind { string, number, bool_, object, array, null };

    JSONValue() : value_(nullptr) {}
    JSONValue(std::nullptr_t) : value_(nullptr) {}
    JSONValue(QString text) : value_(std::move(text)) {}
    JSONValue(const char *text) : value_(QString::fromUtf8(text)) {}
    JSONValue(double number) : value_(number) {}
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool>) JSONValue(Integer number) : value_(static_cast<double>(number)) {}
    JSONValue(bool flag) : value_(flag) {}
    JSONValue(Object members) : value_(std::move(members)) {}
    JSONValue(Array elements) : value_(std::move(elements)) {}

    // Never fails: a value that is none of the JSON kinds (undefined) reads as null.
    static JSONValue fromJson(const QJsonValue &value);

    // The whole reply as a dictionary of values (its "ok" and "error" included), or the
    // decoder's error text when the reply is not a JSON object.
    static Result<Object, QString> decodeObject(const QByteArray &reply);

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // The value when it is of that kind, else nothing (a null pointer for the containers,
    // which point into this value).
    std::optional<QString> toString() const;
    std::optional<double> toNumber() const;
    std::optional<bool> toBool() const;
    // A number as a whole number: the fraction dropped (truncated toward zero). Nothing for
    // another kind, and for a number that is not finite or whose whole part lies outside the
    // 64-bit range (a cast of it would be undefined).
    std::optional<qint64> toWholeNumber() const;
    const Object *toObject() const { return std::get_if<Object>(&value_); }
    const Array *toArray() const { return std::get_if<Array>(&value_); }

    friend bool operator==(const JSONValue &, const JSONValue &) = default;

private:
    std::variant<QString, double, bool, Object, Array, std::nullptr_t> value_;
};

} // namespace ravlo
