/*
 * Picks the keyboard backend at run time: RAVLO_KEYS_BACKEND set to exactly "fake" gives the
 * scripted FakeKeys, anything else X11Keys, while the user key poster uses XTest either way.
 */
#include "Keys.h"
#include "UserKeyPoster.h"

#include "fake/FakeKeys.h"
#include "linux/X11Keys.h"
#include "linux/XTestUserKeyPoster.h"

namespace ravlo {

std::unique_ptr<Keys> createKeys(QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_KEYS_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeKeys>(parent);
    return std::make_unique<X11Keys>(parent);
}

std::unique_ptr<UserKeyPoster> createUserKeyPoster(QByteArray displayName)
{
    return std::make_unique<XTestUserKeyPoster>(std::move(displayName));
}

} // namespace ravlo
