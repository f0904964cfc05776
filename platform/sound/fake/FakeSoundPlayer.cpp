/*
 * Checks the name before recording, so a refused request leaves no entry behind in played().
 */
#include "FakeSoundPlayer.h"

#include <algorithm>

namespace ravlo {

Outcome<> FakeSoundPlayer::play(const QString &name, double volume)
{
    if (!names().contains(name))
        return Problem{QStringLiteral("unknown sound \"%1\"").arg(name)};
    played_.push_back({name, std::clamp(volume, 0.0, 1.0)});
    return {};
}

} // namespace ravlo
