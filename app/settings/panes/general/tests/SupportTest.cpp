// The support mail: its address, subject and body, decoded from the mailto address the launcher is
// given, the encoding of its spaces and delimiters, and the fallbacks of the information list.
#include "base/tests/RecordingTelemetry.h"

#include <settings/panes/general/Support.h>

#include <launcher/fake/FakeLauncher.h>

#include <QJsonObject>
#include <QSysInfo>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace ravlo::settings {
namespace {

// Reads one query item back with its percent-encoding undone, so the assertions compare plain
// text. An absent key gives an empty string.
QString decoded(const QUrl &url, const QString &key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

TEST(GeneralSupportTest, TheMailCarriesTheSubjectAndTheVersionLineBelowRoomToWrite)
{
    FakeLauncher launcher;
    ravlo::testing::RecordingTelemetry telemetry;
    // The blanks around the address are deliberate: the URL below must hold it trimmed.
    const QJsonObject info{{"RAVLOSupportAddress", " help@example.org "},
                           {"CFBundleShortVersionString", "1.4.2"},
                           {"CFBundleVersion", "812"}};
    Support::open(launcher, telemetry, info);

    // An ASSERT, not an EXPECT, because front() on an empty list would be undefined.
    ASSERT_EQ(launcher.opened().size(), 1);
    const QUrl url = launcher.opened().front();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(QUrl::FullyDecoded), QStringLiteral("help@example.org"));
    EXPECT_EQ(decoded(url, "subject"), QStringLiteral("RAVLO support"));
    // The two leading line breaks are the room to write; the dash line parts it from the version
    // line. The system's name is taken at run time, so the expected text follows the machine.
    EXPECT_EQ(decoded(url, "body"),
              QStringLiteral("\n\n\u2014\nRAVLO 1.4.2 (812), Linux ") + QSysInfo::prettyProductName());
    ASSERT_EQ(telemetry.captures.size(), 1u);
    EXPECT_EQ(telemetry.captures.front().event, QStringLiteral("support_opened"));
    EXPECT_TRUE(telemetry.captures.front().properties.empty());
}

TEST(GeneralSupportTest, SpacesAndDelimitersArePercentEncoded)
{
    // The body gathers characters with a meaning of their own in a query or URL, plus a line break
    // and a character outside ASCII.
    const std::optional<QUrl> url = Support::mailUrl(
        QStringLiteral("help@example.org"), QStringLiteral("RAVLO support"), QStringLiteral("a+b & c=d #1?\n\u2014"));
    ASSERT_TRUE(url);
    // The encoded bytes are compared because decoding could hide a bare delimiter: an unencoded
    // "&" would end the body and "#" would start a fragment.
    EXPECT_EQ(url->toEncoded(), QByteArray("mailto:help@example.org?subject=RAVLO%20support"
                                           "&body=a%2Bb%20%26%20c%3Dd%20%231%3F%0A%E2%80%94"));
    EXPECT_EQ(decoded(*url, "body"), QStringLiteral("a+b & c=d #1?\n\u2014"));
    // An empty address gives no URL at all, not a mailto without a recipient.
    EXPECT_EQ(Support::mailUrl(QString(), QStringLiteral("RAVLO support"), QString()), std::nullopt);
}

TEST(GeneralSupportTest, AMissingVersionReadsDevAndAMissingAddressOpensNothing)
{
    FakeLauncher launcher;
    ravlo::testing::RecordingTelemetry telemetry;
    // A number and a null stand where strings belong; both count as missing and give "dev" and
    // "0".
    Support::open(launcher, telemetry,
                  QJsonObject{{"RAVLOSupportAddress", "help@example.org"},
                              {"CFBundleShortVersionString", 3},
                              {"CFBundleVersion", QJsonValue()}});
    ASSERT_EQ(launcher.opened().size(), 1);
    EXPECT_TRUE(
        decoded(launcher.opened().front(), "body").startsWith(QStringLiteral("\n\n\u2014\nRAVLO dev (0), Linux ")));

    // Three ways to have no address: absent, only blanks, and a value of another kind.
    const QJsonObject noAddresses[] = {{}, {{"RAVLOSupportAddress", "  "}}, {{"RAVLOSupportAddress", true}}};
    for (const QJsonObject &info : noAddresses) {
        EXPECT_EQ(Support::address(info), std::nullopt);
        Support::open(launcher, telemetry, info);
    }
    EXPECT_EQ(launcher.opened().size(), 1); // nothing more opened
    // One attempt that opened a mail and three that did not make four events.
    std::vector<QString> events;
    for (const auto &capture : telemetry.captures)
        events.push_back(capture.event);
    EXPECT_EQ(events, std::vector<QString>(4, QStringLiteral("support_opened"))); // every attempt is reported
}

} // namespace
} // namespace ravlo::settings
