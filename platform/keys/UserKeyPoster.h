#pragma once

#include "outcome/Outcome.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>

namespace ravlo {

// Synthetic keys that the desktop takes for the user's own: they reach the program in front
// like keys typed on the keyboard, and this application's watch (Keys::keyEvent) reports them
// as the user's (isOurs false), so the hot-key manager acts on them. The build-verification
// journeys drive the application through them as a person at the keyboard would. Keys::postKey,
// by contrast, posts keys that the watch knows as this application's own.
//
// Codes are canonical (KeyEvent.h) and translated here: fn and right Control are right Ctrl,
// Command is Super, Option is Alt. A modifier key is posted like any other key; the desktop
// then holds its modifier for the keys that follow until its release is posted.
//
// Used by one thread at a time.
class UserKeyPoster {
public:
    virtual ~UserKeyPoster() = default;

    // Posts the press (down) or release of the key `code` and returns once the display has
    // handled it. Fails, and posts nothing, when the key has no X11 key, there is no X display,
    // or the display has no XTEST extension.
    virtual Outcome<> postKey(quint16 code, bool down) = 0;
};

// The poster of this desktop (XTest), on the display `displayName` (empty: $DISPLAY). The
// display is opened at the first key.
std::unique_ptr<UserKeyPoster> createUserKeyPoster(QByteArray displayName = {});

} // namespace ravlo
