/*
 * Fetches the update feed and its signature, then decides whether the feed offers a release newer
 * than the running one. run() does the network part and hands the bytes to judge(), which needs no
 * network. Each step that fails returns at once through failure(), so the reason names the first
 * thing that went wrong and later steps do not run.
 */
#include "UpdateCheck.h"

#include "FeedSignature.h"
#include "Version.h"

#include "services/net/Https.h"

namespace ravlo::updates {
namespace {

UpdateCheck failure(const QString &currentVersion, QString reason)
{
    // The feed member stays empty in a failed check, even when the fault was found after the feed
    // had been parsed.
    UpdateCheck check;
    check.verdict = UpdateCheck::Verdict::failed;
    check.currentVersion = currentVersion;
    check.reason = std::move(reason);
    return check;
}

// The body of a successful GET of `url`, or a Problem naming `what` was fetched.
Outcome<QByteArray> fetch(const QUrl &url, const QString &what)
{
    net::HttpsRequest request;
    request.url = url;
    request.largestReplyBytes = UpdateCheck::kLargestFeedBytes;
    const net::HttpsReply reply = net::send(request);
    // No reply at all and a reply with another status are told apart, so that the reason can give
    // the HTTP status when there is one.
    if (!reply.replied)
        return Problem{QStringLiteral("%1 could not be fetched: %2").arg(what, reply.problem)};
    if (reply.status != 200)
        return Problem{
            QStringLiteral("%1 could not be fetched: the server answered HTTP %2").arg(what).arg(reply.status)};
    return reply.body;
}

} // namespace

QUrl UpdateCheck::signatureURL(const QUrl &feedURL)
{
    QUrl address = feedURL;
    address.setPath(feedURL.path() + QStringLiteral(".sig"));
    return address;
}

UpdateCheck UpdateCheck::run(const QUrl &feedURL, const QByteArray &publicKey, const QString &currentVersion)
{
    // A build without a version number is offered nothing, so nothing is fetched for it.
    if (!Version::parse(currentVersion))
        return failure(currentVersion,
                       QStringLiteral("this build's version \"%1\" is not a version number").arg(currentVersion));
    const Outcome<QByteArray> feed = fetch(feedURL, QStringLiteral("the feed"));
    if (!feed)
        return failure(currentVersion, feed.error().text);
    const Outcome<QByteArray> signature = fetch(signatureURL(feedURL), QStringLiteral("the feed's signature"));
    if (!signature)
        return failure(currentVersion, signature.error().text);
    // The feed goes on byte for byte as received, because the signature covers those bytes;
    // parsing and writing it out again could change them.
    return judge(feed.value(), signature.value(), publicKey, currentVersion);
}

UpdateCheck UpdateCheck::judge(const QByteArray &feedBytes, const QByteArray &signatureText,
                               const QByteArray &publicKey, const QString &currentVersion)
{
    // Parsed here as well as in run(), since judge() can be called on its own and needs the number
    // for the comparison below.
    const std::optional<Version> current = Version::parse(currentVersion);
    if (!current)
        return failure(currentVersion,
                       QStringLiteral("this build's version \"%1\" is not a version number").arg(currentVersion));
    const Outcome<QByteArray> signature = FeedSignature::signatureFromText(signatureText);
    if (!signature)
        return failure(currentVersion,
                       QStringLiteral("the feed's signature is unusable: %1").arg(signature.error().text));
    if (!FeedSignature::verifies(feedBytes, signature.value(), publicKey))
        return failure(currentVersion, QStringLiteral("the feed's signature does not match this build's key"));
    // Only signed bytes are read.
    const Outcome<UpdateFeed> feed = UpdateFeed::parse(feedBytes);
    if (!feed)
        return failure(currentVersion, QStringLiteral("the feed is not valid: %1").arg(feed.error().text));
    // A good signature says nothing of the contents, and UpdateFeed::parse checks just that the
    // version is text, so it can still fail to be a number.
    const std::optional<Version> offered = Version::parse(feed->version);
    if (!offered)
        return failure(currentVersion,
                       QStringLiteral("the feed's version \"%1\" is not a version number").arg(feed->version));
    UpdateCheck check;
    check.currentVersion = currentVersion;
    check.feed = feed.value();
    // The comparison is strict: a build 1.2.3 that reads a feed naming 1.2.3 is up to date, and so
    // is a build newer than its feed.
    if (*offered > *current) {
        check.verdict = Verdict::available;
        return check;
    }
    check.verdict = Verdict::upToDate;
    check.reason =
        QStringLiteral("the feed's version %1 is not newer than this build's %2").arg(feed->version, currentVersion);
    return check;
}

} // namespace ravlo::updates
