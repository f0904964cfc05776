#pragma once

#include <QJsonValue>
#include <QString>

#include <concepts>
#include <cstddef>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace ravlo {

// One parameter value of an engine request. Written like a literal of its kind:
//     Param::Object{{"text", "hello"}, {"count", 3}, {"ratio", 0.5}, {"live", true},
//                   {"words", Param::Array{"a", "b"}}, {"none", nullptr}}
// A string literal gives string, an integer int, a floating-point number double, true/false
// bool, nullptr null. Doubles sent must be finite (the envelope writer refuses others).
// Equality compares kind and value (an int is never equal to a double).
class Param {
public:
    using Object = std::map<QString, Param>;
    using Array = std::vector<Param>;

    enum class Kind { string, int_, double_, bool_, object, array, null };

    Param() : value_(nullptr) {}
    Param(std::nullptr_t) : value_(nullptr) {}
    Param(const char *text) : value_(QString::fromUtf8(text)) {}
    Param(QString text) : value_(std::move(text)) {}
    Param(bool flag) : value_(flag) {}
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool> && !std::same_as<Integer, char>) Param(Integer number)
        : value_(static_cast<qint64>(number))
    {}
    template <std::floating_point Real> Param(Real number) : value_(static_cast<double>(number)) {}
    Param(Object members) : value_(std::move(members)) {}
    Param(Array elements) : value_(std::move(elements)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }

    // The JSON form: string, integer number, floating-point number, true/false, object and
    // array (converted member by member), null. A non-finite double becomes a QJsonValue
    // double too; RequestEnvelope refuses it before anything is written.
    QJsonValue jsonObject() const;

    // The dotted path of the first non-finite double inside this value ("" for the value
    // itself, "a.b[2]" below it), or nothing when every double is finite.
    std::optional<QString> firstNonFinitePath() const;

    friend bool operator==(const Param &, const Param &) = default;

private:
    std::variant<QString, qint64, double, bool, Object, Array, std::nullptr_t> value_;
};

} // namespace ravlo
