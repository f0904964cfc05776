#pragma once

// What every single instance must do, run against the scripted fake and against the session
// bus: the first copy owns the instance, every later copy hands its request over and hears
// that it has, and the running copy hears the requests (with the later copy's activation
// token) as signals, except a request to open a window it does not know.

#include "instance/SingleInstance.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo::testing {

// The window names every copy under test is made with.
inline QStringList contractWindowNames()
{
    return {QStringLiteral("home"), QStringLiteral("history"), QStringLiteral("learned"), QStringLiteral("commands"),
            QStringLiteral("settings")};
}

struct SingleInstanceUnderTest {
    // Makes a new copy of the application in this session (with contractWindowNames()), not
    // yet claimed. The first one made claims first.
    std::function<std::unique_ptr<SingleInstance>()> makeCopy;
    // Runs the event loop until `done` holds (at most a few seconds).
    std::function<bool(const std::function<bool()> &)> waitUntil;
};

// Claims with `window` and waits for the answer; none when it does not come.
inline std::optional<SingleInstance::Claim> claimAndWait(SingleInstance &copy, const QString &window,
                                                         const SingleInstanceUnderTest &t)
{
    std::optional<SingleInstance::Claim> answer;
    int answers = 0;
    QObject::connect(&copy, &SingleInstance::claimed, &copy, [&](SingleInstance::Claim claim) {
        answer = claim;
        ++answers;
    });
    copy.claim(window);
    if (answers != 0)
        ADD_FAILURE() << "claim() answered from inside the call";
    if (!t.waitUntil([&] { return answer.has_value(); }))
        return std::nullopt;
    return answer;
}

// One request the running copy heard: the window ("" for ShowYourself) and the token.
struct Heard {
    QString window;
    QString token;
    friend bool operator==(const Heard &, const Heard &) = default;
    friend std::ostream &operator<<(std::ostream &out, const Heard &h)
    {
        return out << "{\"" << h.window.toStdString() << "\", \"" << h.token.toStdString() << "\"}";
    }
};

// Sets an environment variable while it lives, restoring the earlier value.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const char *value) : name_(name), had_(qEnvironmentVariableIsSet(name))
    {
        previous_ = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (had_)
            qputenv(name_, previous_);
        else
            qunsetenv(name_);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *name_;
    bool had_;
    QByteArray previous_;
};

inline void checkSingleInstanceContract(const SingleInstanceUnderTest &t)
{
    using Claim = SingleInstance::Claim;
    const ScopedVariable noXdgToken("XDG_ACTIVATION_TOKEN", nullptr);
    const ScopedVariable noStartupId("DESKTOP_STARTUP_ID", nullptr);

    const std::unique_ptr<SingleInstance> running = t.makeCopy();
    ASSERT_EQ(claimAndWait(*running, QString(), t), Claim::owned) << "the first copy owns the instance";
    std::vector<Heard> heard;
    QObject::connect(running.get(), &SingleInstance::showYourselfAsked, running.get(), [&](const QString &token) {
        heard.push_back({QString(), token});
    });
    QObject::connect(running.get(), &SingleInstance::openAsked, running.get(),
                     [&](const QString &window, const QString &token) {
                         heard.push_back({window, token});
                     });

    // A later copy hands over and is told so; the running copy hears it with that copy's token.
    struct Later {
        const char *window;
        const char *xdgToken;  // XDG_ACTIVATION_TOKEN of the later copy, null for unset
        const char *startupId; // DESKTOP_STARTUP_ID
        std::optional<Heard> heard;
    };
    const std::vector<Later> later{
        {"", "xdg-1", nullptr, Heard{"", "xdg-1"}},
        {"history", nullptr, "startup-2", Heard{"history", "startup-2"}},
        {"settings", "xdg-3", "startup-3", Heard{"settings", "xdg-3"}},
        {"nonsense", "xdg-4", nullptr, std::nullopt},
        {"", nullptr, nullptr, Heard{"", ""}},
        {"learned", nullptr, nullptr, Heard{"learned", ""}},
    };
    std::vector<Heard> expected;
    for (const Later &l : later) {
        SCOPED_TRACE(std::string("a later copy opening \"") + l.window + "\"");
        const ScopedVariable xdg("XDG_ACTIVATION_TOKEN", l.xdgToken);
        const ScopedVariable startup("DESKTOP_STARTUP_ID", l.startupId);
        const std::unique_ptr<SingleInstance> copy = t.makeCopy();
        EXPECT_EQ(claimAndWait(*copy, QString::fromLatin1(l.window), t), Claim::handedOver);
        // A refused request shows as dropped once the next accepted one has come: the
        // requests of later copies, one after another, arrive in order.
        if (!l.heard)
            continue;
        expected.push_back(*l.heard);
        EXPECT_TRUE(t.waitUntil([&] { return heard.size() >= expected.size(); }));
        EXPECT_EQ(heard, expected);
    }
    EXPECT_EQ(heard, expected);
}

} // namespace ravlo::testing
