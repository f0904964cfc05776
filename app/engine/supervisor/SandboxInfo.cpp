/*
 * Picks the engine's pid out of bubblewrap's JSON report, refusing numbers that pid_t cannot hold.
 */
#include "SandboxInfo.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace ravlo {

std::optional<pid_t> childPidFromInfo(const QByteArray &report)
{
    const QJsonDocument document = QJsonDocument::fromJson(report);
    if (!document.isObject())
        return std::nullopt;
    // The default 0 covers a missing member, another type and a fraction, so the range test
    // refuses them too.
    const qint64 pid = document.object().value(QLatin1String("child-pid")).toInteger(0);
    if (pid < 1 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

} // namespace ravlo
