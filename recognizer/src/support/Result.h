#pragma once

// A value or the text of the failure that prevented it. Failures inside the recognizer are
// values, never exceptions: a function that can fail returns rv::Result<T>, and the C interface
// turns the text into the calling thread's last error.

#include <string>
#include <utility>
#include <variant>

namespace rv {

struct Error {
    std::string message;
};

template <typename T> class Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    T &value() & { return std::get<0>(state_); }
    const T &value() const & { return std::get<0>(state_); }
    T &&value() && { return std::get<0>(std::move(state_)); }

    // The failure's text; only when !ok().
    const std::string &error() const { return std::get<1>(state_).message; }

private:
    std::variant<T, Error> state_;
};

} // namespace rv
