#pragma once

#include "SessionFixture.h"

#include "services/account/AccountGate.h"
#include "services/analytics/Allowed.h"

#include "base/Preferences.h"
#include "base/Telemetry.h"

#include <QJsonDocument>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace ravlo::account::testing {

// The analytics the account model sends, as the analytics client records them: a report's kind
// travels as its "error_kind" property, scrubbed as the client scrubs it (a kind off the
// allow-list becomes "server_error"). Identity changes are kept in order too.
class GateTelemetry final : public Telemetry {
public:
    struct Event {
        QString name;
        TelemetryProperties properties;
        friend bool operator==(const Event &, const Event &) = default;
        friend void PrintTo(const Event &event, std::ostream *out)
        {
            *out << event.name.toStdString();
            for (const auto &[key, value] : event.properties) {
                *out << ' ' << key.toStdString() << '=';
                if (const QString *text = std::get_if<QString>(&value))
                    *out << text->toStdString();
                else if (const bool *flag = std::get_if<bool>(&value))
                    *out << (*flag ? "true" : "false");
                else
                    *out << std::get<double>(value);
            }
        }
    };

    void report(const QString &event, const QString &kind, const TelemetryProperties &properties) override
    {
        TelemetryProperties withKind = properties;
        withKind[QStringLiteral("error_kind")] = analytics::Allowed::errorKind(kind);
        events.push_back({event, withKind});
    }
    void capture(const QString &event, const TelemetryProperties &properties) override
    {
        events.push_back({event, properties});
    }
    void identify(const QString &userId) override { identities.push_back(userId); }
    void forgetIdentity() override { identities.push_back(QString()); }

    std::vector<QString> names() const
    {
        std::vector<QString> list;
        for (const Event &event : events)
            list.push_back(event.name);
        return list;
    }
    void clear()
    {
        events.clear();
        identities.clear();
    }

    std::vector<Event> events;
    std::vector<QString> identities; // the user ids identified, an empty text for each forget
};

// The account model on a session against the local account service (SessionTest: an instant
// keyring, a manual clock, the sign-in trace on, the folders in a temporary folder), with the
// preferences in that folder and the analytics above.
class GateTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        preferences = std::make_unique<Preferences>(home_.path() + QStringLiteral("/preferences.json"));
        gate = makeGate();
    }

    void TearDown() override
    {
        gate.reset();
        SessionTest::TearDown();
    }

    std::unique_ptr<AccountGate> makeGate(Edition::Kind edition = Edition::Kind::Standard)
    {
        return std::make_unique<AccountGate>(AccountGate::Parts{*session, clock, *preferences, events, edition});
    }

    // Runs the launch check and waits until it has decided.
    void startGate()
    {
        gate->start();
        ASSERT_TRUE(waitUntil([&] { return gate->state() != AccountState::State::checking; }, 60s));
    }

    // A user of the service, signed in through the gate; the analytics and the trace start empty
    // afterwards.
    void signInThroughGate(const QString &email = QStringLiteral("ada@example.com"),
                           const QString &password = QStringLiteral("correct horse"))
    {
        service.addUser(email, password);
        await(gate->signIn(email, password));
        ASSERT_EQ(gate->state(), AccountState::State::signedIn) << gate->problem().toStdString();
        events.clear();
        QFile::remove(Trace::path());
    }

    // A reply of the service that replaces its next answer to (method, path).
    void scriptReply(const QByteArray &method, const QString &path, int status, const QByteArray &body = "{}")
    {
        service.script(method, path, TestAccountService::Reply{status, body});
    }
    // A refusal with the service's error code, as the service words one.
    void scriptRefusal(const QByteArray &method, const QString &path, const QString &code, int status = 400)
    {
        const QJsonObject body{{QStringLiteral("code"), status},
                               {QStringLiteral("error_code"), code},
                               {QStringLiteral("msg"), QStringLiteral("refused")}};
        scriptReply(method, path, status, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    GateTelemetry events;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AccountGate> gate;
};

} // namespace ravlo::account::testing
