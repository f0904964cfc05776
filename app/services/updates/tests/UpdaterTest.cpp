// The updater against a signed feed served over HTTPS on 127.0.0.1, with keys made for the test:
// what it offers and why it offers nothing, its alert, the enterprise feed, the version it shows,
// and its checks at the launch and daily on a manual clock.

#include "FeedServer.h"
#include "SigningKey.h"
#include "services/net/tests/BodyServer.h"
#include "services/net/tests/MemoryPeak.h"

#include "base/Preferences.h"
#include "base/tests/LogCapture.h"
#include "services/updates/UpdateAlert.h"
#include "services/updates/Updater.h"
#include "ui/testing/UiTest.h"

#include "clock/fake/ManualClock.h"
#include "launcher/fake/FakeLauncher.h"
#include "testing/WaitUntil.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace ravlo::updates {
namespace {

using namespace std::chrono_literals;
using testing::FeedServer;
using testing::SigningKey;

const QString kFeedPath = QStringLiteral("/ravlo/feed.json");
// The updater is given only the feed's address; it fetches the signature from that address with
// ".sig" added, so these two paths must keep that relation.
const QString kSignaturePath = QStringLiteral("/ravlo/feed.json.sig");
// Bounds each wait on the real network and threads; a wait ends as soon as its condition holds, so
// only a failing test lasts this long.
constexpr std::chrono::seconds kBound{60};

// Both arguments go into one arg() call, which fills %1 and %2 in a single pass, so a "%1" or "%2"
// inside the version or address is not replaced again. Neither is escaped for JSON: a quote or
// backslash in them would break the feed.
QByteArray feedOf(const char *version, const char *url = "https://example.com/ravlo/download")
{
    return QStringLiteral(R"({"version": "%1", "notes": "Faster dictation.", "url": "%2"})")
        .arg(QString::fromUtf8(version), QString::fromUtf8(url))
        .toUtf8();
}

// Holds one feed server, one key and one manual clock for a whole test, while make() replaces the
// updater as often as a test has cases. Finished checks gather in `checks` across updaters, so a
// test that waits in several cases clears it before each, or waitForCheck() would return at once
// with an earlier result.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::testing::uiApplication();
        server = std::make_unique<FeedServer>();
        qputenv("RAVLO_TEST_CA_FILE", server->caFile().toLocal8Bit());
        preferences = std::make_unique<Preferences>(folder.filePath(QStringLiteral("preferences.json")));
    }
    // Members go in reverse order of declaration, which would end `checks` before the updater
    // whose signal writes to it; the updater is therefore ended first, while the rest of the
    // fixture still lives.
    void TearDown() override
    {
        updater.reset();
        qunsetenv("RAVLO_TEST_CA_FILE");
    }

    QUrl address(const QString &path) const { return QUrl(server->address() + path); }

    UpdateSettings settings() const { return UpdateSettings{address(kFeedPath), key.publicKey(), {}}; }

    // The new updater is built before the old one is deleted, so the two exist together for a
    // moment. The signal is connected before the caller can call start(), so that no check ends
    // unrecorded. The reference is good until the next make().
    Updater &make(const QString &version = QStringLiteral("1.2.0"), Edition::Kind edition = Edition::Kind::Standard,
                  std::optional<UpdateSettings> chosen = std::nullopt)
    {
        updater = std::make_unique<Updater>(
            Updater::Parts{clock, *preferences, launcher, chosen.value_or(settings()), edition, version});
        QObject::connect(updater.get(), &Updater::checked, updater.get(),
                         [this](const UpdateCheck &check) { checks.push_back(check); });
        return *updater;
    }

    // Serves `feed` signed with `signer` (the test's key by default).
    void publish(const QByteArray &feed, const SigningKey *signer = nullptr)
    {
        // The signature covers the exact bytes served. Serving again also puts back the status 200
        // after a case that had set another.
        server->serve(kFeedPath, feed);
        server->serve(kSignaturePath, (signer ? signer : &key)->sign(feed).toBase64());
    }

    // Waits for the count of ended checks to reach `count` and gives the last.
    UpdateCheck waitForCheck(size_t count = 1)
    {
        // EXPECT leaves the test running after a timeout, so an empty list gives a default
        // UpdateCheck instead of calling back() on nothing. The >= keeps the wait from missing the
        // count when a further check has ended too.
        EXPECT_TRUE(waitUntil([&] { return checks.size() >= count; }, kBound)) << "no check ended";
        return checks.empty() ? UpdateCheck() : checks.back();
    }

    std::vector<std::string> linesLogged(QtMsgType type) const { return log.texts(type, "app"); }
    bool logged(QtMsgType type, const std::string &line) const
    {
        const std::vector<std::string> lines = linesLogged(type);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Gives null when no button has exactly this text, which the caller must check before
    // clicking.
    static QAbstractButton *button(QMessageBox &box, const QString &text)
    {
        for (QAbstractButton *candidate : box.buttons())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }

    ravlo::testing::LogCapture log;
    QTemporaryDir folder;
    std::unique_ptr<FeedServer> server;
    SigningKey key;
    ManualClock clock;
    FakeLauncher launcher;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<Updater> updater;
    std::vector<UpdateCheck> checks;
};

// Goes the whole way for each case, from the signed feed to the click in the alert. "1.10" beats
// "1.9" since 10 > 9, though as text it sorts first; "1.2.1" beats "1.2" since the missing third
// number counts as 0.
TEST_F(UpdaterTest, ANewerSignedReleaseIsOfferedWithAButtonThatOpensItsPage)
{
    struct Case {
        const char *current;
        const char *offered;
    };
    for (const Case &c : {Case{"1.2.0", "1.3.0"}, Case{"1.9", "1.10"}, Case{"1.2", "1.2.1"}}) {
        SCOPED_TRACE(std::string(c.current) + " -> " + c.offered);
        checks.clear();
        publish(feedOf(c.offered));
        // start() begins the launch's check, so the feed must be published before it.
        make(QString::fromUtf8(c.current)).start();
        const UpdateCheck check = waitForCheck();
        EXPECT_EQ(check.verdict, UpdateCheck::Verdict::available) << check.reason.toStdString();
        EXPECT_EQ(check.feed.version.toStdString(), c.offered);
        EXPECT_TRUE(
            logged(QtInfoMsg, std::string("updates: ") + c.offered + " is available (this build: " + c.current + ")"));

        QMessageBox *alert = updater->alert();
        ASSERT_NE(alert, nullptr) << "a release found by the automatic check is offered";
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->textFormat(), Qt::PlainText);
        EXPECT_EQ(alert->text().toStdString(),
                  std::string("RAVLO ") + c.offered + " is available; you have " + c.current +
                      ". Updates come through your package manager: the download page tells how.\n\n"
                      "Faster dictation.");
        QAbstractButton *open = button(*alert, QString::fromLatin1(UpdateAlert::kOpenPageButton));
        ASSERT_NE(open, nullptr);
        // The launcher keeps its list across the cases, so the click is judged by the list growing
        // by one.
        const qsizetype openedBefore = launcher.opened().size();
        open->click();
        ASSERT_EQ(launcher.opened().size(), openedBefore + 1);
        EXPECT_EQ(launcher.opened().back(), QUrl(QStringLiteral("https://example.com/ravlo/download")));
        // The alert need not be gone as soon as click() returns, so this waits rather than looking
        // once. It also has the alert gone before the next case replaces the updater.
        EXPECT_TRUE(waitUntil([&] { return updater->alert() == nullptr; }, kBound)) << "the alert closes";
    }
    EXPECT_EQ(server->requestsFor(kFeedPath), 3);
    EXPECT_EQ(server->requestsFor(kSignaturePath), 3);
}

// The cases cover files that cannot be fetched or read, signatures that do not match, and feeds
// that are properly signed but unusable or not newer. Those about content are signed with the
// right key, so that the check gets past the signature and ends on the content itself.
TEST_F(UpdaterTest, AFeedThatCannotBeTrustedOrIsNotNewerOffersNothingAndTheLogSaysWhy)
{
    const SigningKey stranger;
    struct Case {
        const char *name;
        std::function<void()> serve;
        UpdateCheck::Verdict verdict;
        std::string reason;
    };
    const QByteArray good = feedOf("1.3.0");
    // Reasons are compared whole. The cut-off JSON is 28 bytes long, so "byte 28" is its end.
    // "1.1.9" is older than "1.2.0" at the second number, 1 < 2, so its 9 is never reached; "1.2"
    // equals 1.2.0 and is therefore not newer.
    const std::vector<Case> cases{
        {"a tampered byte",
         [&] {
             // The signature of the original stays in place while one byte of the feed changes, 3
             // to 4. The result is a valid feed with a newer version, so only the signature stands
             // in its way.
             publish(good);
             QByteArray tampered = good;
             tampered.replace("1.3.0", "1.4.0");
             server->serve(kFeedPath, tampered);
         },
         UpdateCheck::Verdict::failed, "the feed's signature does not match this build's key"},
        {"another key", [&] { publish(good, &stranger); }, UpdateCheck::Verdict::failed,
         "the feed's signature does not match this build's key"},
        {"no signature",
         [&] {
             publish(good);
             server->remove(kSignaturePath);
         },
         UpdateCheck::Verdict::failed, "the feed's signature could not be fetched: the server answered HTTP 404"},
        {"a truncated signature",
         [&] {
             publish(good);
             server->serve(kSignaturePath, key.sign(good).toBase64().left(40));
         },
         UpdateCheck::Verdict::failed, "the feed's signature is unusable: the signature holds 30 bytes, not 64"},
        {"an empty signature",
         [&] {
             publish(good);
             server->serve(kSignaturePath, "");
         },
         UpdateCheck::Verdict::failed, "the feed's signature is unusable: the signature file is empty"},
        {"no feed",
         [&] {
             publish(good);
             server->serve(kFeedPath, "gone", 404);
         },
         UpdateCheck::Verdict::failed, "the feed could not be fetched: the server answered HTTP 404"},
        {"malformed JSON, signed", [&] { publish(R"({"version": "1.3.0", "url": )"); }, UpdateCheck::Verdict::failed,
         "the feed is not valid: it is not JSON (unterminated object at byte 28)"},
        {"an http download page", [&] { publish(feedOf("1.3.0", "http://example.com/ravlo")); },
         UpdateCheck::Verdict::failed,
         "the feed is not valid: its download page \"http://example.com/ravlo\" is not an https address"},
        {"a malformed version", [&] { publish(feedOf("1.3-beta")); }, UpdateCheck::Verdict::failed,
         "the feed's version \"1.3-beta\" is not a version number"},
        {"an older version", [&] { publish(feedOf("1.1.9")); }, UpdateCheck::Verdict::upToDate,
         "the feed's version 1.1.9 is not newer than this build's 1.2.0"},
        {"the same version", [&] { publish(feedOf("1.2")); }, UpdateCheck::Verdict::upToDate,
         "the feed's version 1.2 is not newer than this build's 1.2.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        checks.clear();
        // The first two cases share one reason; without this, the first one's log line would pass
        // for the second's.
        log.messages.clear();
        c.serve();
        make().start();
        const UpdateCheck check = waitForCheck();
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.reason.toStdString(), c.reason);
        // A failed check is logged as a warning; a feed that is merely not newer is ordinary
        // information.
        const QtMsgType type = c.verdict == UpdateCheck::Verdict::failed ? QtWarningMsg : QtInfoMsg;
        EXPECT_TRUE(logged(type, "updates: nothing offered: " + c.reason))
            << ::testing::PrintToString(linesLogged(type));
        EXPECT_EQ(updater->alert(), nullptr) << "an automatic check that finds nothing shows nothing";
        EXPECT_TRUE(launcher.opened().isEmpty());
    }
}

// A feed that never ends is cut off at the largest feed a check takes: the check fails and the
// log says why, and the fetch holds no more than that limit, far below what the server sends.
TEST_F(UpdaterTest, AFeedThatNeverEndsIsStoppedAtItsLimitAndOffersNothing)
{
    using net::testing::BodyServer;
    BodyServer endless;
    // This server has a certificate authority of its own, so the variable set by SetUp() is
    // replaced before the updater is made; TearDown() unsets it either way.
    qputenv("RAVLO_TEST_CA_FILE", endless.caFile().toLocal8Bit());
    const QUrl feed = endless.endlessAddress(BodyServer::Framing::chunked);
    // Made before the updater, so that the rise covers the whole check.
    const net::testing::MemoryPeak peak;
    ASSERT_TRUE(peak.usable());

    make(QStringLiteral("1.2.0"), Edition::Kind::Standard, UpdateSettings{feed, key.publicKey(), {}}).start();
    const UpdateCheck check = waitForCheck();

    // The bound of 100 MiB is a hundred times the feed's limit of 1 MiB, which leaves room for
    // memory that is not the feed's.
    const qint64 riseBytes = peak.riseBytes();
    EXPECT_LT(riseBytes, 100 * 1024 * 1024);
    const std::string reason =
        "the feed could not be fetched: The HTTPS reply from https://127.0.0.1:" + std::to_string(feed.port()) +
        " was stopped: its body is longer than the 1048576 bytes this request accepts.";
    EXPECT_EQ(check.verdict, UpdateCheck::Verdict::failed);
    EXPECT_EQ(check.reason.toStdString(), reason);
    EXPECT_TRUE(logged(QtWarningMsg, "updates: nothing offered: " + reason))
        << ::testing::PrintToString(linesLogged(QtWarningMsg));
    EXPECT_EQ(updater->alert(), nullptr);
    // The limit stopped it: more than the limit had come, and far less than the server would send.
    EXPECT_GT(endless.bytesSent(), UpdateCheck::kLargestFeedBytes);
    EXPECT_LT(endless.bytesSent(), BodyServer::kMostBytes);
}

// A check the user asks for shows an alert in each case here, even when it finds nothing or fails,
// where an automatic one would only log. Automatic checks are turned off first, so start() fetches
// nothing and the single request counted belongs to checkForUpdates().
TEST_F(UpdaterTest, TheUsersCheckSaysWhatItFoundOrWhyItCouldNotCheck)
{
    const QByteArray noKey;
    const SigningKey stranger;
    struct Case {
        const char *name;
        const char *version;
        QByteArray feed;
        bool keyed;
        bool fetches;
        std::string text;
    };
    const std::vector<Case> cases{
        {"up to date", "1.3.0", feedOf("1.3.0"), true, true, "You're up to date: RAVLO 1.3.0 is the newest version."},
        {"a bad signature", "1.2.0", feedOf("1.3.0"), false, true,
         "RAVLO could not check for updates: the feed's signature does not match this build's key."},
        {"a development build", "dev", feedOf("1.3.0"), true, false,
         "RAVLO could not check for updates: this build's version \"dev\" is not a version number."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        checks.clear();
        const int requestsBefore = server->requestsFor(kFeedPath);
        server->serve(kFeedPath, c.feed);
        server->serve(kSignaturePath, (c.keyed ? key : stranger).sign(c.feed).toBase64());
        preferences->setValue(PreferenceKey::automaticUpdateChecks, false);
        make(QString::fromUtf8(c.version)).start();
        updater->checkForUpdates();
        // The "dev" build ends its check inside the call, before any fetch, so there is nothing to
        // wait for.
        if (c.fetches) {
            EXPECT_TRUE(updater->isChecking());
            waitForCheck();
        }
        EXPECT_FALSE(updater->isChecking());
        ASSERT_NE(updater->alert(), nullptr);
        EXPECT_TRUE(updater->alert()->isVisible());
        EXPECT_EQ(updater->alert()->text().toStdString(), c.text);
        EXPECT_EQ(server->requestsFor(kFeedPath), requestsBefore + (c.fetches ? 1 : 0));
    }

    // A build without the feed's key or address fetches nothing and says so.
    for (const UpdateSettings &missing :
         {UpdateSettings{address(kFeedPath), noKey, {}}, UpdateSettings{QUrl(), key.publicKey(), {}},
          UpdateSettings{address(kFeedPath), noKey, QStringLiteral("the public key holds 3 bytes, not 32")}}) {
        // Automatic checks are still off from the loop above, so the alert comes from the user's
        // check and not from start(). The third settings carry a problem with the key, which must
        // be told in place of the plain absence of a key.
        const int requestsBefore = server->requestsFor(kFeedPath);
        make(QStringLiteral("1.2.0"), Edition::Kind::Standard, missing).start();
        updater->checkForUpdates();
        EXPECT_FALSE(updater->isChecking());
        ASSERT_NE(updater->alert(), nullptr);
        EXPECT_TRUE(
            updater->alert()->text().startsWith(QStringLiteral("RAVLO could not check for updates: this build")))
            << updater->alert()->text().toStdString();
        EXPECT_EQ(server->requestsFor(kFeedPath), requestsBefore);
    }
    EXPECT_TRUE(logged(QtWarningMsg, "updates: nothing offered: this build names no key for the update feed"));
    EXPECT_TRUE(logged(QtWarningMsg, "updates: nothing offered: this build names no update feed"));
    EXPECT_TRUE(logged(QtWarningMsg, "updates: nothing offered: this build's key for the update feed is unusable: "
                                     "the public key holds 3 bytes, not 32"));
}

TEST_F(UpdaterTest, TheEnterpriseFeedReplacesTheBuildsOnlyInTheEnterpriseEdition)
{
    const QUrl configured = address(kFeedPath);
    const QUrl enterprise = address(QStringLiteral("/enterprise/feed.json"));
    struct Case {
        const char *name;
        Edition::Kind edition;
        // Handed to useEnterpriseFeed() one after another; nullopt clears the address, and the
        // last one counts.
        std::vector<std::optional<QUrl>> stored;
        QUrl expected;
    };
    for (const Case &c : {
             Case{"standard, nothing stored", Edition::Kind::Standard, {}, configured},
             Case{"standard, an address stored", Edition::Kind::Standard, {enterprise}, configured},
             Case{"enterprise, nothing stored", Edition::Kind::Enterprise, {}, configured},
             Case{"enterprise, an address stored", Edition::Kind::Enterprise, {enterprise}, enterprise},
             Case{"enterprise, an address stored then cleared",
                  Edition::Kind::Enterprise,
                  {enterprise, std::nullopt},
                  configured},
             Case{"enterprise, the latest address", Edition::Kind::Enterprise, {configured, enterprise}, enterprise},
         }) {
        SCOPED_TRACE(c.name);
        // Not started, so these updaters fetch nothing, which the count of 0 further down relies
        // on.
        make(QStringLiteral("1.2.0"), c.edition);
        for (const std::optional<QUrl> &url : c.stored)
            updater->useEnterpriseFeed(url);
        EXPECT_EQ(updater->feedURL(), c.expected);
    }

    // The next check fetches the enterprise feed, and checks its signature with the build's key.
    const QByteArray feed = feedOf("1.4.0");
    server->serve(QStringLiteral("/enterprise/feed.json"), feed);
    server->serve(QStringLiteral("/enterprise/feed.json.sig"), key.sign(feed).toBase64());
    checks.clear();
    // The enterprise address is set before start(), or the launch's check would go to the build's
    // feed.
    make(QStringLiteral("1.2.0"), Edition::Kind::Enterprise).useEnterpriseFeed(enterprise);
    updater->start();
    const UpdateCheck check = waitForCheck();
    EXPECT_EQ(check.verdict, UpdateCheck::Verdict::available) << check.reason.toStdString();
    EXPECT_EQ(check.feed.version, QStringLiteral("1.4.0"));
    EXPECT_EQ(server->requestsFor(kFeedPath), 0);
    EXPECT_EQ(updater->alert()->windowTitle(), QStringLiteral("RAVLO Enterprise"));
}

TEST_F(UpdaterTest, TheVersionIsTheInformationListsTextElseDevWhichIsOfferedNothing)
{
    // This `key` hides the fixture's signing key within the test; publish() still signs with the
    // fixture's.
    const QString key = QStringLiteral("CFBundleShortVersionString");
    EXPECT_EQ(Updater::versionFrom({{key, QStringLiteral("1.2.3")}}), QStringLiteral("1.2.3"));
    EXPECT_EQ(Updater::versionFrom({}), QStringLiteral("dev"));
    EXPECT_EQ(Updater::versionFrom({{key, 123}}), QStringLiteral("dev")) << "only text is a version";
    EXPECT_EQ(Updater::versionFrom({{key, QJsonValue::Null}}), QStringLiteral("dev"));

    // The feed is sound and its version far ahead, so if nothing is offered, it is because "dev"
    // cannot be compared.
    publish(feedOf("99.0"));
    make(QStringLiteral("dev")).start();
    EXPECT_FALSE(updater->isChecking());
    EXPECT_TRUE(logged(QtInfoMsg, "updates: nothing offered: this build's version \"dev\" is not a version number"));
    // A day on, the build must still not fetch, nor repeat its reason in the log.
    clock.advance(Updater::kCheckInterval);
    EXPECT_FALSE(updater->isChecking());
    EXPECT_EQ(server->requestsFor(kFeedPath), 0);
    EXPECT_EQ(updater->alert(), nullptr);
    EXPECT_EQ(linesLogged(QtInfoMsg).size(), 1u) << "the same reason is logged once";
}

// The clock moves only when the test advances it, while the fetches take real time, so each check
// is waited for before the next advance. The feed's 1.1.0 is older than the build's 1.2.0, which
// keeps these checks from showing an alert.
TEST_F(UpdaterTest, AutomaticChecksRunAtTheLaunchAndDailyWhileTheyAreOn)
{
    publish(feedOf("1.1.0"));
    make().start();
    EXPECT_TRUE(updater->automaticallyChecks()) << "on by default";
    EXPECT_TRUE(updater->isChecking()) << "the launch's check";
    waitForCheck(1);

    // One second short of the interval nothing runs; the next second brings the check, which pins
    // the interval from both sides.
    clock.advance(Updater::kCheckInterval - 1s);
    EXPECT_FALSE(updater->isChecking());
    clock.advance(1s);
    EXPECT_TRUE(updater->isChecking()) << "a day later";
    waitForCheck(2);
    clock.advance(Updater::kCheckInterval);
    EXPECT_TRUE(updater->isChecking()) << "and every day";
    waitForCheck(3);
    EXPECT_EQ(server->requestsFor(kFeedPath), 3);

    // Turning them off is stored in the preferences and also stops the running schedule: three
    // intervals pass without a check.
    updater->setAutomaticallyChecks(false);
    EXPECT_EQ(preferences->value(PreferenceKey::automaticUpdateChecks), QJsonValue(false));
    clock.advance(3 * Updater::kCheckInterval);
    EXPECT_FALSE(updater->isChecking());

    updater->setAutomaticallyChecks(true);
    EXPECT_FALSE(updater->isChecking()) << "the first check comes a day after turning them on";
    clock.advance(Updater::kCheckInterval);
    EXPECT_TRUE(updater->isChecking());
    waitForCheck(4);
    EXPECT_EQ(server->requestsFor(kFeedPath), 4);
    EXPECT_EQ(updater->alert(), nullptr);
}

TEST_F(UpdaterTest, NoCheckRunsByItselfWhileAutomaticChecksAreOff)
{
    publish(feedOf("1.3.0"));
    // Stored before the updater is made and started, or the launch's check would already be
    // running.
    preferences->setValue(PreferenceKey::automaticUpdateChecks, false);
    make().start();
    EXPECT_FALSE(updater->automaticallyChecks());
    EXPECT_FALSE(updater->isChecking()) << "none at the launch";
    clock.advance(3 * Updater::kCheckInterval);
    EXPECT_FALSE(updater->isChecking()) << "none later";
    // No timer is left at all, rather than one that fires and does nothing.
    EXPECT_EQ(clock.activeTimerCount(), 0);
    EXPECT_TRUE(logged(QtInfoMsg, "updates: automatic checks are off"));

    updater->checkForUpdates();
    EXPECT_TRUE(updater->isChecking()) << "the user's check still runs";
    EXPECT_EQ(waitForCheck().verdict, UpdateCheck::Verdict::available);
    EXPECT_EQ(server->requestsFor(kFeedPath), 1);
}

// makeShared() gives ownership to the caller, and shared() points at the updater only while the
// caller keeps it: null before, null again after the reset. The updater is ended without waiting
// for the check it has started, so ending it in the middle of one is covered too.
TEST_F(UpdaterTest, TheSharedUpdaterIsTheOneMadeAtTheLaunchWhileItLives)
{
    publish(feedOf("1.1.0"));
    EXPECT_EQ(Updater::shared(), nullptr);
    std::unique_ptr<Updater> shared = Updater::makeShared(
        Updater::Parts{clock, *preferences, launcher, settings(), Edition::Kind::Standard, QStringLiteral("1.2.0")});
    EXPECT_EQ(Updater::shared(), shared.get());
    EXPECT_TRUE(shared->isChecking()) << "made and started";
    shared.reset();
    EXPECT_EQ(Updater::shared(), nullptr);
}

} // namespace
} // namespace ravlo::updates
