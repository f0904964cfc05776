#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace ravlo::updates {

// Where this build looks for updates and the key their feed must be signed with: build settings
// of resources/info.json ("RAVLOUpdateFeedURL", "RAVLOUpdatePublicKey"), empty by default. A
// build without both checks nothing.
struct UpdateSettings {
    QUrl feedURL;
    QByteArray publicKey; // the 32 raw bytes of the Ed25519 key; empty when none or unreadable
    QString keyProblem;   // why the key's text was refused; empty when it was read or is absent

    // The settings an information list names (FeedSignature::publicKeyFromText reads the key).
    static UpdateSettings fromInfo(const QJsonObject &info);
};

} // namespace ravlo::updates
