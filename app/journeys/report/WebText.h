#pragma once

#include <QString>

#include <optional>

namespace ravlo::journeys {

// The target program's page text as it puts it in its window title: "RWP:" followed by the
// text, percent-encoded.

// `encoded` with every "%XX" (two hexadecimal digits) replaced by that byte and every other
// character kept, read as UTF-8. None when a '%' is not followed by two hexadecimal digits or
// the bytes are not valid UTF-8 (nothing is replaced by a substitute character).
std::optional<QString> percentDecoded(const QString &encoded);

// The decoded text after "RWP:" in `title`; none without the prefix or when decoding fails.
std::optional<QString> webTextOf(const QString &title);

} // namespace ravlo::journeys
