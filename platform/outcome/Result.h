#pragma once

#include <optional>
#include <utility>
#include <variant>

namespace ravlo {

// A value or the error that stopped it from being made: how the engine protocol and the Linux
// layers hand back every outcome (no exception crosses a thread here). `E` should not be the
// same type as `T`. A default-made Result holds a default-made value (QFuture needs
// default-constructible results).
template <typename T, typename E> class Result {
public:
    Result() = default;
    Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : outcome_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return outcome_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T &value() const & { return std::get<0>(outcome_); }
    T &&value() && { return std::get<0>(std::move(outcome_)); }
    const T *operator->() const { return &std::get<0>(outcome_); }
    // Only when !ok().
    const E &error() const { return std::get<1>(outcome_); }

private:
    std::variant<T, E> outcome_;
};

// The outcome of a call that makes no value: done, or the error that stopped it. A
// default-made one is done.
template <typename E> class Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only when !ok().
    const E &error() const { return *error_; }

private:
    std::optional<E> error_;
};

} // namespace ravlo
