#include "services/analytics/testing/BatchChecks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravlo::testing {
namespace {

QJsonObject goodEvent()
{
    return {{"event", "error_shown"},
            {"distinct_id", "6F1C1E4A-8D0B-4C53-9E1A-2B7D5C3F9A10"},
            {"timestamp", "2026-12-14T15:10:26Z"},
            {"properties", QJsonObject{{"$lib", "ravlo-linux"}, {"error_kind", "network"}, {"source", "sign_in"}}}};
}

QJsonObject withProperty(const QString &key, const QJsonValue &value)
{
    QJsonObject event = goodEvent();
    QJsonObject properties = event.value("properties").toObject();
    properties.insert(key, value);
    event.insert("properties", properties);
    return event;
}

QJsonObject with(const QString &member, const QJsonValue &value)
{
    QJsonObject event = goodEvent();
    if (value.isUndefined())
        event.remove(member);
    else
        event.insert(member, value);
    return event;
}

QByteArray body(const QJsonArray &events, const QJsonValue &key = "phc_test_project_key")
{
    QJsonObject object{{"batch", events}};
    if (!key.isUndefined())
        object.insert("api_key", key);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

struct CheckCase {
    std::string what;
    QByteArray body;
    QStringList violations;
};

QString at2(const char *breach)
{
    return QStringLiteral("event 2 (\"error_shown\"): ") + QString::fromUtf8(breach);
}

std::vector<CheckCase> checkCases()
{
    QJsonObject alias = with("event", "$create_alias");
    alias.insert("alias", "6F1C1E4A-8D0B-4C53-9E1A-2B7D5C3F9A10");
    QJsonArray fortyOne;
    for (int i = 0; i < 41; ++i)
        fortyOne.append(goodEvent());
    return {
        {"a good batch, with the alias event", body({goodEvent(), alias}), {}},
        {"numbers and flags under allowed keys",
         body({withProperty("count", 3), withProperty("first_run", false)}),
         {}},
        {"a key that is not allowed",
         body({goodEvent(), withProperty("op", 1)}),
         {at2("the property key \"op\" is not allowed")}},
        {"a text that is not allowed, by letter case",
         body({goodEvent(), withProperty("source", "Sign_In")}),
         {at2("the text value \"Sign_In\" of \"source\" is not allowed")}},
        {"a value that is no number, flag or text",
         body({goodEvent(), withProperty("count", QJsonArray{1, 2})}),
         {at2("the value of \"count\" is neither a number, a flag nor a text")}},
        {"a missing library property",
         body({goodEvent(), withProperty("$lib", "ravlo-macos")}),
         {at2("the property \"$lib\" is not \"ravlo-linux\"")}},
        {"an event name outside the vocabulary",
         body({with("event", "page_viewed")}),
         {QStringLiteral("event 1 (\"page_viewed\"): the event name is not in the vocabulary")}},
        {"a member the client does not write",
         body({goodEvent(), with("alias", "someone")}),
         {at2("the member \"alias\" is not one the client writes")}},
        {"the alias event without its alias",
         body({with("event", "$create_alias")}),
         {QStringLiteral("event 1 (\"$create_alias\"): the alias event has no \"alias\"")}},
        {"missing members",
         body({goodEvent(), with("timestamp", QJsonValue::Undefined), with("properties", 3)}),
         {at2("\"timestamp\" is missing, empty or not a text"), QStringLiteral("event 3 (\"error_shown\"): "
                                                                               "\"properties\" is missing or not an "
                                                                               "object")}},
        {"an event that is not an object", body({goodEvent(), 7}), {QStringLiteral("event 2: not an object")}},
        {"no key",
         body({goodEvent()}, QJsonValue::Undefined),
         {QStringLiteral("\"api_key\" is missing, empty or not a text")}},
        {"an empty batch", body({}), {QStringLiteral("\"batch\" holds no event")}},
        {"too many events", body(fortyOne), {QStringLiteral("\"batch\" holds 41 events, more than 40")}},
        {"not an object", "[1,2]", {QStringLiteral("the body is not a JSON object: another value")}},
    };
}

TEST(BatchChecksTest, NamesEachBreachOfTheRules)
{
    for (const CheckCase &c : checkCases()) {
        SCOPED_TRACE(c.what);
        QJsonObject json;
        EXPECT_EQ(batchViolations(c.body, json).join(u'\n').toStdString(), c.violations.join(u'\n').toStdString());
        EXPECT_EQ(json.isEmpty(), !QJsonDocument::fromJson(c.body).isObject());
    }
}

// A body that is not JSON at all is one violation, and leaves nothing parsed.
TEST(BatchChecksTest, RefusesABodyThatIsNotJson)
{
    QJsonObject json{{"left", "over"}};
    const QStringList found = batchViolations("{\"api_key\":", json);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found.front().startsWith(QLatin1String("the body is not a JSON object: ")))
        << found.front().toStdString();
    EXPECT_TRUE(json.isEmpty());
}

} // namespace
} // namespace ravlo::testing
