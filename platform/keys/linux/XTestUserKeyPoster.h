#pragma once

#include "../UserKeyPoster.h"
#include "XConnection.h"

#include <optional>

namespace ravlo {

// The user's keys through XTest on a connection of their own. The keys layer tells its own
// XTest events from other programs' by the queue of events its X11Keys has just sent; these
// are sent on another connection and never enter that queue, so they arrive as any other
// program's XTest keys do, which is to say as the user's.
class XTestUserKeyPoster final : public UserKeyPoster {
public:
    explicit XTestUserKeyPoster(QByteArray displayName = {}) : displayName_(std::move(displayName)) {}

    Outcome<> postKey(quint16 code, bool down) override;

private:
    // Opens the display and checks for XTEST when not yet done; none when ready, else why not.
    std::optional<QString> ensureOpen();

    QByteArray displayName_;
    XConnection connection_;
    bool hasXTest_ = false;
};

} // namespace ravlo
