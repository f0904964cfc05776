/*
 * Reads the feed address and public key from the build's information list.
 */
#include "UpdateSettings.h"

#include "FeedSignature.h"

namespace ravlo::updates {

UpdateSettings UpdateSettings::fromInfo(const QJsonObject &info)
{
    UpdateSettings settings;
    settings.feedURL = QUrl(info.value(QStringLiteral("RAVLOUpdateFeedURL")).toString(), QUrl::StrictMode);
    const QString key = info.value(QStringLiteral("RAVLOUpdatePublicKey")).toString();
    // Leaving keyProblem empty as well lets Updater::whyNoCheck tell a build without a key from
    // one whose key is unreadable.
    if (key.isEmpty())
        return settings;
    const Outcome<QByteArray> read = FeedSignature::publicKeyFromText(key);
    if (read)
        settings.publicKey = read.value();
    else
        settings.keyProblem = read.error().text;
    return settings;
}

} // namespace ravlo::updates
