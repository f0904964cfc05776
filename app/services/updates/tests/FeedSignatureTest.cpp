// The feed's signature and the build's key: reading their texts, checking a signature against
// the exact bytes it signs, and the build settings that name the feed and the key.

#include "SigningKey.h"

#include "services/updates/FeedSignature.h"
#include "services/updates/UpdateFeed.h"
#include "services/updates/UpdateSettings.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace ravlo::updates {
namespace {

using testing::SigningKey;

// One new key is written in five forms, and each must read back as the same 32 raw bytes. Hex
// takes 64 characters and padded base64 44, so a key's two forms differ in length.
TEST(FeedSignatureTest, APublicKeyIsReadFromHexOrBase64)
{
    const SigningKey key;
    const QByteArray raw = key.publicKey();
    ASSERT_EQ(raw.size(), FeedSignature::kPublicKeyBytes);
    struct Case {
        const char *name;
        QString text;
    };
    for (const Case &c :
         {Case{"hex", QString::fromLatin1(raw.toHex())},
          Case{"upper-case hex", QString::fromLatin1(raw.toHex().toUpper())},
          Case{"base64", QString::fromLatin1(raw.toBase64())},
          Case{"base64 without padding", QString::fromLatin1(raw.toBase64(QByteArray::OmitTrailingEquals))},
          Case{"with a line break", QString::fromLatin1(raw.toHex()) + QStringLiteral("\n")}}) {
        SCOPED_TRACE(c.name);
        const Outcome<QByteArray> read = FeedSignature::publicKeyFromText(c.text);
        ASSERT_TRUE(read) << read.error().text.toStdString();
        EXPECT_EQ(read.value(), raw);
    }
}

// A refusal says what was found. 31, 32 and 33 bytes all take 44 characters of padded base64, so
// only decoding shows the wrong size. 63 hex digits are no hex key, but all are base64 characters:
// 63 * 6 = 378 bits, which hold 47 whole bytes. The last text has a "!", which neither form
// allows.
TEST(FeedSignatureTest, AKeyOfAnotherSizeOrFormIsRefusedWithItsReason)
{
    const QByteArray raw = SigningKey().publicKey();
    struct Case {
        const char *name;
        QString text;
        const char *reason;
    };
    for (const Case &c : {
             Case{"31 bytes", QString::fromLatin1(raw.left(31).toBase64()), "the public key holds 31 bytes, not 32"},
             Case{"33 bytes", QString::fromLatin1((raw + 'x').toBase64()), "the public key holds 33 bytes, not 32"},
             Case{"63 hex digits, read as base64", QString::fromLatin1(raw.toHex().left(63)),
                  "the public key holds 47 bytes, not 32"},
             Case{"not base64", QStringLiteral("not a key at all!"),
                  "the public key is neither 64 hexadecimal digits nor base64"},
         }) {
        SCOPED_TRACE(c.name);
        const Outcome<QByteArray> read = FeedSignature::publicKeyFromText(c.text);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().text.toStdString(), c.reason);
    }
}

// The untouched feed, signature and key must verify first; each case then changes one of the three
// and keeps the other two right, so a false answer comes from that change alone.
TEST(FeedSignatureTest, ASignatureVerifiesOnlyTheExactBytesWithTheSigningKey)
{
    const SigningKey key;
    const SigningKey other;
    const QByteArray feed = R"({"version": "1.3.0", "url": "https://example.com/ravlo"})";
    const QByteArray signature = key.sign(feed);
    ASSERT_EQ(signature.size(), FeedSignature::kSignatureBytes);
    EXPECT_TRUE(FeedSignature::verifies(feed, signature, key.publicKey()));

    QByteArray tampered = feed;
    // Byte 13 is the "1" of "1.3.0", so the feed stays well-formed and now names 4.3.0: the
    // signature is all that gives the change away.
    tampered[13] = '4';
    QByteArray flipped = signature;
    // XOR with 1 changes the byte whatever value it had; storing a fixed value could by chance
    // leave the signature as it was.
    flipped[0] = static_cast<char>(flipped[0] ^ 1);
    struct Case {
        const char *name;
        QByteArray message, signature, key;
    };
    // The last three have the wrong size, and must give a plain false, just as a wrong signature
    // does.
    for (const Case &c : {Case{"a changed byte", tampered, signature, key.publicKey()},
                          Case{"a byte added", feed + ' ', signature, key.publicKey()},
                          Case{"another key", feed, signature, other.publicKey()},
                          Case{"a changed signature", feed, flipped, key.publicKey()},
                          Case{"a short signature", feed, signature.left(63), key.publicKey()},
                          Case{"a short key", feed, signature, key.publicKey().left(31)},
                          Case{"no key", feed, signature, QByteArray()}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FeedSignature::verifies(c.message, c.signature, c.key));
    }
}

// A signature file may end in a line break; past that, it must be base64 of exactly 64 bytes. The
// first 40 of the 88 characters decode to 40 * 6 / 8 = 30 bytes. A file of blanks counts as empty,
// not as a signature of 0 bytes.
TEST(FeedSignatureTest, ASignatureFileIsBase64OfSixtyFourBytes)
{
    const QByteArray signature = SigningKey().sign("feed");
    const Outcome<QByteArray> read = FeedSignature::signatureFromText(signature.toBase64() + "\n");
    ASSERT_TRUE(read) << read.error().text.toStdString();
    EXPECT_EQ(read.value(), signature);

    struct Case {
        const char *name;
        QByteArray text;
        const char *reason;
    };
    for (const Case &c :
         {Case{"empty", "", "the signature file is empty"}, Case{"blank", " \n", "the signature file is empty"},
          Case{"truncated", signature.toBase64().left(40), "the signature holds 30 bytes, not 64"},
          Case{"raw bytes", signature, "the signature file is not base64"},
          Case{"other text", "<html>Not found</html>", "the signature file is not base64"}}) {
        SCOPED_TRACE(c.name);
        const Outcome<QByteArray> refused = FeedSignature::signatureFromText(c.text);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text.toStdString(), c.reason);
    }
}

// A missing key is told apart from a bad one: without a key, both publicKey and keyProblem stay
// empty, while an unusable key leaves publicKey empty and fills keyProblem. "abcd" is not 64 hex
// digits, so it is read as base64: 4 * 6 / 8 = 3 bytes.
TEST(FeedSignatureTest, TheBuildSettingsNameTheFeedAndItsKey)
{
    const QByteArray raw = SigningKey().publicKey();
    const UpdateSettings none = UpdateSettings::fromInfo({});
    EXPECT_TRUE(none.feedURL.isEmpty());
    EXPECT_TRUE(none.publicKey.isEmpty());
    EXPECT_TRUE(none.keyProblem.isEmpty()) << "no key is not a broken key";

    const UpdateSettings set = UpdateSettings::fromInfo(
        {{QStringLiteral("RAVLOUpdateFeedURL"), QStringLiteral("https://example.com/ravlo/feed.json")},
         {QStringLiteral("RAVLOUpdatePublicKey"), QString::fromLatin1(raw.toHex())}});
    EXPECT_EQ(set.feedURL, QUrl(QStringLiteral("https://example.com/ravlo/feed.json")));
    EXPECT_EQ(set.publicKey, raw);
    EXPECT_TRUE(set.keyProblem.isEmpty());

    const UpdateSettings broken =
        UpdateSettings::fromInfo({{QStringLiteral("RAVLOUpdatePublicKey"), QStringLiteral("abcd")}});
    EXPECT_TRUE(broken.publicKey.isEmpty());
    EXPECT_EQ(broken.keyProblem.toStdString(), "the public key holds 3 bytes, not 32");
}

// The notes may be left out: the feed still parses, with empty notes. A member the parser does not
// know, "extra" here, is passed over, so a feed can gain one without being refused by this build.
TEST(UpdateFeedTest, TheFeedNamesAVersionADownloadPageAndNotes)
{
    const Outcome<UpdateFeed> full = UpdateFeed::parse(
        R"({"version": "1.3.0", "notes": "Faster.", "url": "https://example.com/ravlo/1.3.0", "extra": 1})");
    ASSERT_TRUE(full) << full.error().text.toStdString();
    EXPECT_EQ(full->version, QStringLiteral("1.3.0"));
    EXPECT_EQ(full->notes, QStringLiteral("Faster."));
    EXPECT_EQ(full->page, QUrl(QStringLiteral("https://example.com/ravlo/1.3.0")));

    const Outcome<UpdateFeed> bare = UpdateFeed::parse(R"({"version": "1.3.0", "url": "https://example.com/"})");
    ASSERT_TRUE(bare) << bare.error().text.toStdString();
    EXPECT_TRUE(bare->notes.isEmpty());
}

TEST(UpdateFeedTest, AFeedThatIsNotTheRightObjectIsRefusedWithItsReason)
{
    struct Case {
        const char *bytes;
        const char *reason;
    };
    for (const Case &c : {
             Case{R"({"version": "1.3.0", "url": )", "it is not JSON"},
             Case{"", "it is not JSON"},
             Case{R"(["1.3.0"])", "it is not a JSON object"},
             Case{R"({"url": "https://example.com/"})", R"(its "version" is missing)"},
             Case{R"({"version": 13, "url": "https://example.com/"})", R"(its "version" is not text)"},
             Case{R"({"version": "1.3.0"})", R"(its "url" is missing)"},
             Case{R"({"version": "1.3.0", "url": "https://example.com/", "notes": ["a"]})",
                  R"(its "notes" is not text)"},
             Case{R"({"version": "1.3.0", "url": "http://example.com/ravlo"})",
                  R"(its download page "http://example.com/ravlo" is not an https address)"},
             Case{R"({"version": "1.3.0", "url": "https://"})",
                  R"(its download page "https://" is not an https address)"},
             Case{R"x({"version": "1.3.0", "url": "javascript:alert(1)"})x",
                  R"x(its download page "javascript:alert(1)" is not an https address)x"},
         }) {
        SCOPED_TRACE(c.bytes);
        const Outcome<UpdateFeed> refused = UpdateFeed::parse(c.bytes);
        ASSERT_FALSE(refused);
        // Only the start is compared, as a reason may go on with details, such as where the JSON
        // broke off.
        EXPECT_TRUE(refused.error().text.startsWith(QString::fromUtf8(c.reason))) << refused.error().text.toStdString();
    }
}

} // namespace
} // namespace ravlo::updates
