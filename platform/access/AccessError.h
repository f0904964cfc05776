#pragma once

#include <optional>
#include <utility>

namespace ravlo {

// Error numbers of the accessibility layer. They keep the values the application's log texts
// have always shown ("refused -25204"), whatever the accessibility bus answered; the backend
// maps its failures onto them.
namespace AccessError {
inline constexpr int none = 0;
inline constexpr int failure = -25200;              // the call failed for another reason
inline constexpr int illegalArgument = -25201;      // an offset outside the text, an empty handle
inline constexpr int invalidElement = -25202;       // the element (or its application) is gone
inline constexpr int cannotComplete = -25204;       // no answer within the call timeout
inline constexpr int attributeUnsupported = -25205; // the element cannot do this (no text, not editable)
inline constexpr int notImplemented = -25208;       // the application does not offer this at all
inline constexpr int apiDisabled = -25211;          // the accessibility bus is off or absent
inline constexpr int secureField = -25212;          // a password field: never read, never typed into
} // namespace AccessError

// The value of a query, or the error number (AccessError) that prevented it.
template <typename T> class AccessAnswer {
public:
    AccessAnswer(T value) : value_(std::move(value)) {}
    static AccessAnswer failed(int error) { return AccessAnswer(error); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &value() const { return *value_; }
    const T *operator->() const { return &*value_; }
    // AccessError::none when the answer holds a value.
    int error() const { return error_; }

private:
    explicit AccessAnswer(int error) : error_(error == AccessError::none ? AccessError::failure : error) {}

    std::optional<T> value_;
    int error_ = AccessError::none;
};

} // namespace ravlo
