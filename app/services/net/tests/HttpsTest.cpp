#include "services/net/Https.h"
#include "services/account/testing/TestAccountService.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <thread>

namespace ravlo::net {
namespace {

using testing::TestAccountService;

// A TCP port of 127.0.0.1 that nothing answers on: bound, so that no one else takes it, and
// listening or not. A connection to one that does not listen is refused; one that listens
// tells whether a connection was made to it.
class LocalPort {
public:
    explicit LocalPort(bool listening)
    {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const bool bound = descriptor_ >= 0 &&
                           ::bind(descriptor_, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
                           ::getsockname(descriptor_, reinterpret_cast<sockaddr *>(&address), &length) == 0 &&
                           (!listening || ::listen(descriptor_, 4) == 0);
        port_ = bound ? ntohs(address.sin_port) : 0;
    }
    ~LocalPort()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    LocalPort(const LocalPort &) = delete;
    LocalPort &operator=(const LocalPort &) = delete;

    int port() const { return port_; }
    bool connectionArrived() const
    {
        const int accepted = ::accept(descriptor_, nullptr, nullptr);
        if (accepted >= 0)
            ::close(accepted);
        return accepted >= 0;
    }

private:
    int descriptor_ = -1;
    int port_ = 0;
};

class HttpsTest : public ::testing::Test {
protected:
    void SetUp() override { trust(service); }
    void TearDown() override { qunsetenv("RAVLO_TEST_CA_FILE"); }

    static void trust(const TestAccountService &authorityOf)
    {
        qputenv("RAVLO_TEST_CA_FILE", authorityOf.caFile().toLocal8Bit());
    }

    HttpsRequest request(const QByteArray &method, const QString &pathAndQuery) const
    {
        HttpsRequest made;
        made.method = method;
        made.url = QUrl(service.address() + pathAndQuery);
        made.headers = {{"apikey", service.publishableKey().toUtf8()}};
        return made;
    }

    TestAccountService service;
};

// What comes back: the status, the body and the headers as the server sent them, whatever the
// status; header names in lower case.
TEST_F(HttpsTest, HandsBackTheStatusBodyAndHeadersOfEveryReply)
{
    struct Case {
        const char *name;
        TestAccountService::Reply reply;
    };
    const Case cases[] = {
        {"ok with a JSON body", {200, R"({"answer":42})", {}, "application/json"}},
        {"not found", {404, R"({"code":404,"error_code":"not_found","msg":"no"})", {}, "application/json"}},
        {"server error in plain text", {500, "the service fell over", {}, "text/plain"}},
        {"no content", {204, {}, {}, {}}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        service.script("GET", "/auth/v1/settings", each.reply);
        const HttpsReply reply = send(request("GET", "/auth/v1/settings"));
        ASSERT_TRUE(reply.replied) << reply.problem.toStdString();
        EXPECT_EQ(reply.status, each.reply.status);
        EXPECT_EQ(reply.body, each.reply.body);
        EXPECT_TRUE(reply.problem.isEmpty());
        if (!each.reply.contentType.isEmpty()) {
            EXPECT_EQ(reply.header("content-type"), std::optional<QByteArray>(each.reply.contentType));
        }
        if (!each.reply.body.isEmpty()) {
            EXPECT_EQ(reply.header("content-length"), QByteArray::number(each.reply.body.size()));
        }
        EXPECT_EQ(reply.header("no-such-header"), std::nullopt);
        for (const Header &header : reply.headers)
            EXPECT_EQ(header.name, header.name.toLower());
    }
}

// What arrives: the method, the body for every method but GET (an empty one too), the caller's
// headers, and no content type the caller did not set (curl would add a form's to a POST).
TEST_F(HttpsTest, SendsTheMethodBodyAndHeadersAsGiven)
{
    struct Case {
        const char *name;
        QByteArray method;
        std::vector<Header> headers;
        QByteArray body;
        QByteArray bodyArriving;
        std::optional<QByteArray> contentTypeArriving;
    };
    const Case cases[] = {
        {"POST with a JSON body",
         "POST",
         {{"Content-Type", "application/json"}},
         R"({"email":"a@b.c"})",
         R"({"email":"a@b.c"})",
         "application/json"},
        {"PUT with a body",
         "PUT",
         {{"Content-Type", "application/json"}},
         R"({"password":"new one"})",
         R"({"password":"new one"})",
         "application/json"},
        {"POST with an empty body", "POST", {}, {}, {}, std::nullopt},
        {"GET sends no body", "GET", {}, "left out", {}, std::nullopt},
        {"a header of the caller's", "GET", {{"X-Ravlo-Probe", "yes, this"}}, {}, {}, std::nullopt},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        service.clearLog();
        service.script(each.method, "/echo", {200, "seen", {}, "text/plain"});
        HttpsRequest sent = request(each.method, "/echo?item=1");
        sent.headers.insert(sent.headers.end(), each.headers.begin(), each.headers.end());
        sent.body = each.body;
        const HttpsReply reply = send(sent);
        ASSERT_TRUE(reply.replied) << reply.problem.toStdString();
        EXPECT_EQ(reply.body, "seen");

        const std::vector<TestAccountService::Request> arrived = service.requests();
        ASSERT_EQ(arrived.size(), 1u);
        EXPECT_EQ(arrived[0].method, each.method);
        EXPECT_EQ(arrived[0].path, "/echo");
        EXPECT_EQ(arrived[0].query, "item=1");
        EXPECT_EQ(arrived[0].body, each.bodyArriving);
        const auto header = [&](const QByteArray &name) -> std::optional<QByteArray> {
            const auto found = arrived[0].headers.find(name);
            return found == arrived[0].headers.end() ? std::nullopt : std::optional(found->second);
        };
        EXPECT_EQ(header("content-type"), each.contentTypeArriving);
        EXPECT_EQ(header("expect"), std::nullopt);
        EXPECT_EQ(header("apikey"), service.publishableKey().toUtf8());
        if (each.method == "GET") {
            EXPECT_EQ(header("content-length").value_or("0"), "0");
        } else {
            EXPECT_EQ(header("content-length"), QByteArray::number(each.bodyArriving.size()));
        }
        for (const Header &given : each.headers)
            EXPECT_EQ(header(given.name.toLower()), given.value);
    }
}

// A redirect is the caller's to read: the helper does not follow it, even to an https address of
// the same server.
TEST_F(HttpsTest, LeavesARedirectToTheCaller)
{
    const QString target = service.address() + QStringLiteral("/auth/v1/settings");
    const HttpsReply reply = send(request("GET", QStringLiteral("/auth/v1/authorize?provider=google&redirect_to=") +
                                                     QString::fromLatin1(QUrl::toPercentEncoding(target)) +
                                                     QStringLiteral("&code_challenge=abc&code_challenge_method=s256")));
    ASSERT_TRUE(reply.replied) << reply.problem.toStdString();
    EXPECT_EQ(reply.status, 302);
    const std::optional<QByteArray> location = reply.header("location");
    ASSERT_TRUE(location.has_value());
    EXPECT_TRUE(location->startsWith((target + QStringLiteral("?code=")).toUtf8())) << location->toStdString();
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/auth/v1/settings")).empty());
}

// Another scheme, a method it does not send, a header that would split the request, a limit that
// leaves no room: refused with a reason, before any connection.
TEST_F(HttpsTest, RefusesWhatItMustNotSendBeforeConnecting)
{
    const LocalPort listener(true);
    ASSERT_NE(listener.port(), 0);
    const QString plain = QStringLiteral("127.0.0.1:%1/auth/v1/settings").arg(listener.port());
    struct Case {
        const char *name;
        HttpsRequest request;
        const char *reason;
    };
    HttpsRequest splitting{"GET", QUrl("https://" + plain), {{"X-Ok", "yes\r\nX-Injected: 1"}}, {}};
    const Case cases[] = {
        {"http", {"GET", QUrl("http://" + plain), {}, {}}, "only https"},
        {"ftp", {"GET", QUrl("ftp://" + plain), {}, {}}, "only https"},
        {"no host", {"GET", QUrl("https:///nothing"), {}, {}}, "not a valid address"},
        {"DELETE", {"DELETE", QUrl("https://" + plain), {}, {}}, "GET, POST or PUT"},
        {"a line break in a header", splitting, "header"},
        {"no time at all", {"GET", QUrl("https://" + plain), {}, {}, std::chrono::milliseconds(0)}, "time limit"},
        {"no room for a reply",
         {"GET", QUrl("https://" + plain), {}, {}, std::chrono::seconds(30), 0},
         "limit on the reply's size is not positive"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const HttpsReply reply = send(each.request);
        EXPECT_FALSE(reply.replied);
        EXPECT_EQ(reply.status, 0);
        EXPECT_TRUE(reply.problem.contains(QLatin1String(each.reason))) << reply.problem.toStdString();
        EXPECT_FALSE(listener.connectionArrived());
    }
}

// Failures in transport come back as no reply, with curl's reason, and without the secrets of
// the request in that reason.
TEST_F(HttpsTest, ReportsFailuresInTransport)
{
    const TestAccountService stranger; // another authority, that signed another server's certificate
    const LocalPort closed(false);
    ASSERT_NE(closed.port(), 0);
    struct Case {
        const char *name;
        std::function<void()> prepare;
        QString address;
        std::chrono::milliseconds timeout;
    };
    const Case cases[] = {
        {"the system's authorities do not know the service's", [] { qunsetenv("RAVLO_TEST_CA_FILE"); },
         service.address(), std::chrono::seconds(30)},
        {"another authority is trusted", [&] { trust(stranger); }, service.address(), std::chrono::seconds(30)},
        {"the port is closed", [&] { trust(service); }, QStringLiteral("https://127.0.0.1:%1").arg(closed.port()),
         std::chrono::seconds(30)},
        {"the reply takes longer than the time limit",
         [&] {
             trust(service);
             service.script("POST", "/auth/v1/token", {200, "{}", std::chrono::seconds(5)});
         },
         service.address(), std::chrono::milliseconds(200)},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        each.prepare();
        HttpsRequest sent;
        sent.method = "POST";
        sent.url = QUrl(each.address + QStringLiteral("/auth/v1/token?grant_type=password"));
        sent.headers = {{"apikey", "key-of-the-request"}, {"Authorization", "Bearer token-of-the-request"}};
        sent.body = R"({"password":"secret-of-the-request"})";
        sent.timeout = each.timeout;
        const HttpsReply reply = send(sent);
        EXPECT_FALSE(reply.replied);
        EXPECT_EQ(reply.status, 0);
        EXPECT_TRUE(reply.body.isEmpty());
        EXPECT_FALSE(reply.problem.isEmpty());
        for (const char *secret : {"key-of-the-request", "token-of-the-request", "secret-of-the-request"})
            EXPECT_FALSE(reply.problem.contains(QLatin1String(secret))) << reply.problem.toStdString();
    }
    // The trusted authority and an open port give a reply again: the failures were the ones above.
    trust(service);
    EXPECT_TRUE(send(request("GET", "/auth/v1/settings")).replied);
}

TEST_F(HttpsTest, ServesManyThreadsAtOnceEachItsOwnReply)
{
    constexpr int kThreads = 16;
    std::vector<QString> emails;
    for (int i = 0; i < kThreads; ++i) {
        emails.push_back(QStringLiteral("user%1@example.com").arg(i));
        service.addUser(emails.back(), QStringLiteral("password %1").arg(i));
    }
    std::vector<HttpsReply> replies(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        HttpsRequest sent = request("POST", "/auth/v1/token?grant_type=password");
        sent.headers.push_back({"Content-Type", "application/json"});
        sent.body = QJsonDocument(QJsonObject{{"email", emails[i]}, {"password", QStringLiteral("password %1").arg(i)}})
                        .toJson(QJsonDocument::Compact);
        threads.emplace_back([sent, &reply = replies[i]] { reply = send(sent); });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(replies[i].replied) << replies[i].problem.toStdString();
        EXPECT_EQ(replies[i].status, 200);
        const QJsonObject session = QJsonDocument::fromJson(replies[i].body).object();
        EXPECT_EQ(session.value("user").toObject().value("email").toString(), emails[i]);
    }
}

} // namespace
} // namespace ravlo::net
