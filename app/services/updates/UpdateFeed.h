#pragma once

#include "outcome/Outcome.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace ravlo::updates {

// The update feed: one small JSON object naming the newest release,
//
//     {"version": "1.2.3", "notes": "What changed, as plain text.", "url": "https://example.com/ravlo"}
//
// "version" (text) and "url" (text: the release's download page, an https address with a host)
// are required; "notes" (text) may be left out. Other members are ignored. The feed is signed
// (FeedSignature.h) and is read only once its signature has been checked.
struct UpdateFeed {
    QString version;
    QString notes;
    QUrl page;

    // The feed in `bytes`, or a Problem naming what is wrong with it (not JSON, not an object, a
    // member missing or of the wrong type, a download page that is not an https address).
    static Outcome<UpdateFeed> parse(const QByteArray &bytes);
};

} // namespace ravlo::updates
