#pragma once

#include "UpdateFeed.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace ravlo::updates {

// One look at the update feed, and what came of it. run() fetches the feed and its detached
// signature, checks the signature against the built-in key, and only then reads the feed and
// compares its version with the running one: a newer release with an https download page is
// `available`; anything else offers nothing, and `reason` says why.
struct UpdateCheck {
    enum class Verdict {
        available, // `feed` names a newer release
        upToDate,  // the feed was read and names no newer release
        failed,    // the feed could not be fetched, verified or read, or a version is not a number
    };

    Verdict verdict = Verdict::failed;
    QString currentVersion;
    UpdateFeed feed; // available and upToDate: the verified feed
    QString reason;  // upToDate and failed: a sentence saying why nothing is offered, for the log
                     // and the alert (never holding a request's or a reply's bytes)

    // The longest feed, and signature, that a check takes: a longer one fails the check.
    static constexpr qsizetype kLargestFeedBytes = 1024 * 1024;

    // The whole check. The signature is fetched from signatureURL(feedURL). Blocking (two HTTPS
    // requests, each at most 30 s and kLargestFeedBytes): call it on a worker thread. Safe from
    // many threads.
    static UpdateCheck run(const QUrl &feedURL, const QByteArray &publicKey, const QString &currentVersion);

    // The address of the feed's signature: the feed's own with ".sig" after its path
    // ("https://example.com/ravlo/feed.json" gives "https://example.com/ravlo/feed.json.sig").
    static QUrl signatureURL(const QUrl &feedURL);

    // The checks that follow the fetches: signature, feed, versions. Used by run() and by tests.
    static UpdateCheck judge(const QByteArray &feedBytes, const QByteArray &signatureText, const QByteArray &publicKey,
                             const QString &currentVersion);
};

} // namespace ravlo::updates
