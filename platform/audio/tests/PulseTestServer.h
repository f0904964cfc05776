#pragma once

#include "testing/WaitUntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

#include <csignal>
#include <sys/prctl.h>

namespace ravlo::testing {

// Points this process's sound clients at `address` while it lives.
class ServerAddress {
public:
    explicit ServerAddress(const QString &address) : saved_(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", address.toLocal8Bit());
    }
    ~ServerAddress() { qputenv("PULSE_SERVER", saved_); }

private:
    QByteArray saved_;
};

// A PulseAudio server of the test's own, in a temporary folder, so that a test may remove its
// source or kill it mid-capture without touching the server scripts/test started. It has a
// null sink "s2" (in the server's default format unless `sinkFormat` says otherwise, e.g.
// "rate=16000 channels=1 format=float32le") and, unless asked otherwise, a capture source "m2"
// fed by the sink's monitor.
// The process is ended by its own process id.
class PulseTestServer {
public:
    struct Options {
        bool withSource = true;
        QString sinkFormat; // module-null-sink arguments, none for the server's default
    };

    PulseTestServer() : PulseTestServer(Options()) {}
    explicit PulseTestServer(Options options) : options_(options) {}
    ~PulseTestServer() { kill(); }
    PulseTestServer(const PulseTestServer &) = delete;
    PulseTestServer &operator=(const PulseTestServer &) = delete;

    // Starts the server and waits (at most 15 s) until it answers. Returns none, or why not.
    std::optional<QString> start()
    {
        if (!folder_.isValid())
            return QStringLiteral("no temporary folder");
        QStringList arguments{"--daemonize=no",
                              "-n",
                              "--exit-idle-time=-1",
                              "--use-pid-file=no",
                              "--disallow-exit",
                              "--log-target=stderr",
                              QStringLiteral("--load=module-null-sink sink_name=s2 %1").arg(options_.sinkFormat)};
        if (options_.withSource)
            arguments << "--load=module-remap-source master=s2.monitor source_name=m2";
        // The socket comes last: once it exists, the sink and source do too.
        arguments << QStringLiteral("--load=module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socketPath());
        process_.setProcessEnvironment(environment());
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // Should the test process die, the server goes with it.
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_.start(QStringLiteral("pulseaudio"), arguments);
        if (!process_.waitForStarted(5000))
            return QStringLiteral("pulseaudio did not start: %1").arg(process_.errorString());
        // Waiting for an outside process: the only real-time wait of these tests.
        const QDeadlineTimer deadline(15000);
        while (!pactl({"info"})) {
            if (deadline.hasExpired() || process_.state() != QProcess::Running)
                return QStringLiteral("pulseaudio does not answer: %1").arg(QString::fromLocal8Bit(process_.readAll()));
            QThread::msleep(20);
        }
        if (options_.withSource && !pactl({"set-default-source", "m2"}))
            return QStringLiteral("could not make m2 the default source");
        return std::nullopt;
    }

    // The server address for PULSE_SERVER.
    QString address() const { return QStringLiteral("unix:") + socketPath(); }

    // Runs pactl against this server; returns whether it succeeded.
    bool pactl(const QStringList &arguments, QString *output = nullptr) const
    {
        QProcess pactl;
        pactl.setProcessEnvironment(clientEnvironment());
        pactl.start(QStringLiteral("pactl"), arguments);
        if (!pactl.waitForFinished(10000))
            return false;
        if (output)
            *output = QString::fromLocal8Bit(pactl.readAllStandardOutput());
        return pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    }

    // Ends the server at once (SIGKILL), as a crash would.
    void kill()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(10000);
    }

    // The environment of a client program of this server (paplay, pactl).
    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("PULSE_SERVER"), address());
        return env;
    }

private:
    QString socketPath() const { return folder_.filePath(QStringLiteral("native")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder_.path());
        env.insert(QStringLiteral("PULSE_STATE_PATH"), folder_.path());
        env.insert(QStringLiteral("PULSE_COOKIE"), folder_.filePath(QStringLiteral("cookie")));
        env.remove(QStringLiteral("PULSE_SERVER"));
        // A server that finds the session bus claims its name there and refuses to run beside
        // another server on the same bus (the one the test harness started).
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }

    Options options_;
    QTemporaryDir folder_;
    QProcess process_;
};

// The number of threads of this process now.
inline int threadCount()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Whether the process comes back to `count` threads. A joined thread can still be listed for a
// moment after pthread_join() returns (the kernel clears its id before it removes its entry),
// longer on a busy machine, so the count is waited for rather than read once.
inline bool threadsReturnTo(int count)
{
    return ravlo::waitUntil([count] { return threadCount() == count; });
}

} // namespace ravlo::testing
