#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace ravlo::helper::testing {

// The application's side of one exchange: connect, send the bytes, read until a line feed
// or the end of the connection. Throws std::runtime_error when it cannot connect or a read
// waits longer than `timeoutSeconds`.
class SocketClient {
public:
    static std::string roundTrip(const std::string &socketPath, std::string_view bytes, double timeoutSeconds = 120);
    // A request envelope for `op` with `params`, sent with its line feed; the reply parsed.
    static nlohmann::json request(const std::string &socketPath, const std::string &op,
                                  const nlohmann::json &params = nlohmann::json::object(), double timeoutSeconds = 120);

    // The steps of an exchange, for tests of clients that misbehave. `connect` answers a
    // connected socket (the caller closes it); `sendAll` sends until done or the engine closes
    // (false); `readReply` reads until a line feed or the end of the connection.
    static int connect(const std::string &socketPath);
    static bool sendAll(int fd, std::string_view bytes);
    static std::string readReply(int fd, double timeoutSeconds = 120);
};

} // namespace ravlo::helper::testing
