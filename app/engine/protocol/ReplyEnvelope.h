#pragma once

#include <QString>

#include <optional>

namespace ravlo {

class JsonReader;

// The two envelope members of every engine reply: "ok" (a Boolean, required) and "error" (a
// string; absent or null gives nothing). The operation's own members sit beside them and are
// not read here.
struct ReplyEnvelope {
    bool ok = false;
    std::optional<QString> error;

    static ReplyEnvelope read(JsonReader &reader);

    friend bool operator==(const ReplyEnvelope &, const ReplyEnvelope &) = default;
};

} // namespace ravlo
