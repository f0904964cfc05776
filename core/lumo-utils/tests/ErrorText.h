#pragma once

// The text of the runtime error a call raises, for the tables of the library's tests.

#include <stdexcept>
#include <string>

namespace lumo_testing {

// What `f` raises as a std::runtime_error, or "(no error)" when it raises nothing.
template <typename F> std::string errorOf(F &&f)
{
    try {
        f();
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace lumo_testing
