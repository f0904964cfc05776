/*
 * Pins down the pure conversions behind the report: engine values to Qt JSON, window titles to
 * page text, and log text to JSON arrays. The cases lean on malformed input, since the conversions
 * answer it with an empty optional or a dropped line instead of an error. No engine or application
 * object is needed here.
 */
#include "journeys/report/JourneyFiles.h"
#include "journeys/report/PlainJson.h"
#include "journeys/report/WebText.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ravlo::journeys {
namespace {

TEST(PlainJsonTest, EngineValuesBecomePlainJson)
{
    EXPECT_EQ(plain(JSONValue("heard")), QJsonValue("heard"));
    EXPECT_EQ(plain(JSONValue(3)), QJsonValue(3.0));
    // Guards the number type itself: the integer 3 has to arrive as a double.
    EXPECT_TRUE(plain(JSONValue(3)).isDouble());
    EXPECT_EQ(plain(JSONValue(0.25)), QJsonValue(0.25));
    EXPECT_EQ(plain(JSONValue(true)), QJsonValue(true));
    EXPECT_EQ(plain(JSONValue(false)), QJsonValue(false));
    EXPECT_EQ(plain(JSONValue(nullptr)), QJsonValue(QJsonValue::Null));
    // Nests an object, a string and a null in one array, so both overloads of plain() call each
    // other.
    const JSONValue reply(JSONValue::Object{
        {"ok", true},
        {"active", 2},
        {"terms", JSONValue::Array{JSONValue::Object{{"term", "Corvanel"}, {"count", 3}}, "plain", nullptr}},
        {"empty", JSONValue::Object{}},
    });
    const QJsonObject expected{
        {"ok", true},
        {"active", 2.0},
        {"terms", QJsonArray{QJsonObject{{"term", "Corvanel"}, {"count", 3.0}}, "plain", QJsonValue::Null}},
        {"empty", QJsonObject()},
    };
    EXPECT_EQ(plain(reply), QJsonValue(expected));
    // The same members passed bare take the object overload directly and must give the same
    // result.
    EXPECT_EQ(plain(*reply.toObject()), expected);
}

TEST(WebTextTest, ThePageTextIsTheStrictlyDecodedRestOfATitleWithThePrefix)
{
    struct Case {
        QString title;
        std::optional<QString> text;
    };
    // Covers both cases of hex digits ("%2c%2C"), a plus sign that stays a plus, and unescaped
    // non-ASCII text. "RWP:100%" fails because no digits follow the sign, while the bare prefix
    // succeeds with an empty text.
    const std::vector<Case> cases = {
        {"RWP:hello%20world", QString("hello world")},
        {"RWP:", QString("")},
        {"RWP:plain words", QString("plain words")},
        {"RWP:caf%C3%A9%2c%2C 100%25", QString::fromUtf8("café,, 100%")},
        {QString::fromUtf8("RWP:déjà%20vu"), QString::fromUtf8("déjà vu")},
        {"RWP:a+b", QString("a+b")},
        {"RWP:%zz", std::nullopt},
        {"RWP:100%", std::nullopt},
        {"RWP:%4", std::nullopt},
        {"RWP:%4g", std::nullopt},
        {"RWP:%FF", std::nullopt},       // not UTF-8
        {"RWP:%C3", std::nullopt},       // a sequence cut short
        {"RWP:%C3%28", std::nullopt},    // a bad continuation byte
        {"RWP:%ED%A0%80", std::nullopt}, // a surrogate
        {"hello%20world", std::nullopt},
        {"rwp:hello", std::nullopt},
        {" RWP:hello", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(webTextOf(c.title), c.text) << c.title.toStdString();
}

TEST(WebTextTest, PercentDecodingKeepsEveryOtherCharacter)
{
    EXPECT_EQ(percentDecoded("%e2%82%ac and %E2%82%AC"), QString::fromUtf8("€ and €"));
    // EF BB BF encodes U+FEFF, which a decoder without ConvertInitialBom would swallow at the
    // start.
    EXPECT_EQ(percentDecoded("%EF%BB%BFbom"), QString(QChar(0xFEFF)) + "bom") << "a byte order mark stays";
    // A zero byte is a character like the others and does not end the text.
    EXPECT_EQ(percentDecoded("%00"), QString(QChar(0)));
    EXPECT_EQ(percentDecoded("%"), std::nullopt);
}

TEST(JourneyFilesTest, TheTargetsLogKeepsItsObjectsAndArrays)
{
    const QString log = "{\"a\": 1}\n\nplain words\n[2]\n";
    // Of the four lines, the blank one is skipped by the split and "plain words" fails to parse.
    // The array [2] is appended as one nested element, not merged into the result.
    EXPECT_EQ(padEntries(log), (QJsonArray{QJsonObject{{"a", 1}}, QJsonArray{2}}));
    // Strings, numbers, Booleans and null are valid JSON values but still dropped; the last line
    // is a broken object.
    EXPECT_EQ(padEntries("\"a string\"\n12\ntrue\nnull\n{\"broken\": \n"), QJsonArray()) << "no object or array";
    EXPECT_EQ(padEntries("{\"b\":[1,{\"c\":null}]}\r\n{}"),
              (QJsonArray{QJsonObject{{"b", QJsonArray{1, QJsonObject{{"c", QJsonValue::Null}}}}}, QJsonObject()}))
        << "a carriage return is white space";
    EXPECT_EQ(padEntries(""), QJsonArray());
}

TEST(JourneyFilesTest, TheDictationLogIsItsLines)
{
    EXPECT_EQ(dictationLogLines("2025-01-31T09:15:02Z  one\n\n2025-01-31T09:15:03Z  two\n"),
              (QJsonArray{"2025-01-31T09:15:02Z  one", "2025-01-31T09:15:03Z  two"}));
    // The last line counts even without a line feed after it.
    EXPECT_EQ(dictationLogLines("no line feed"), QJsonArray{"no line feed"});
    EXPECT_EQ(dictationLogLines("\n\n"), QJsonArray());
}

TEST(JourneyFilesTest, TextIsStrictUtf8)
{
    EXPECT_EQ(strictUtf8("caf\xC3\xA9"), QString::fromUtf8("café"));
    // E9 opens a three-byte sequence that never continues, so this also checks that a cut sequence
    // at the end is an error.
    EXPECT_EQ(strictUtf8("caf\xE9"), std::nullopt);
    EXPECT_EQ(strictUtf8(""), QString(""));
    // An unreadable path gives an empty string, which a caller cannot tell from an empty file.
    EXPECT_EQ(readText("/nonexistent/journey/pad.log"), QString());
}

} // namespace
} // namespace ravlo::journeys
