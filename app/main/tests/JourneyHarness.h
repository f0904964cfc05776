#pragma once

// Journeys run by the built bundle, for the end-to-end test and the benchmark:
// `ravlo --rv-journey <file> --rv-home <folder>` with its real engine under the sandbox and the
// pad as its target, in a home, XDG folders and a journey home of its own (temporary), so that
// the trigger a journey saves, the keyring, the spool and the engine's data are never the
// user's. Speech is made at run time by flite and sox.
//
// Needs the services of scripts/test: an X display with a window manager, a D-Bus session with
// the accessibility bus, and PulseAudio. The application inherits DISPLAY,
// DBUS_SESSION_BUS_ADDRESS and PULSE_SERVER.
//
// Every wait is bounded. A step that fails returns none and leaves a readable account in
// problem().

#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ravlo::testing {

// Where the built programs and the speech tools are.
struct JourneyTools {
    QString bundleFolder; // the build's bundle, with "ravlo"
    QString pad;          // the pad program, the journeys' target
    QString flite;
    QString sox;
};

// What a journey's run left: its report and everything the application printed.
struct JourneyRun {
    std::optional<QJsonObject> report;
    QString output;
    int exitCode = -1;
    bool crashed = false;
    bool ended = false; // within JourneyHarness::kJourneyTimeout

    QJsonArray events() const;
    // The events named `name`, in order.
    std::vector<QJsonObject> named(const QString &name) const;
    // The event named `name` of step `step`, when one was noted.
    std::optional<QJsonObject> of(const QString &name, int step) const;
    // Every "failed" and "timeout".
    std::vector<QJsonObject> troubles() const;
    // The last text the pad logged.
    QString padText() const;
    // The events and the application's output, for a failure's message.
    std::string explain() const;
};

class JourneyHarness {
public:
    // The bound of a whole journey, generous for a machine busy with other work.
    static constexpr std::chrono::seconds kJourneyTimeout{600};

    // Makes the folders, with the preferences of a user who has been through the setup (no
    // window of the application's own comes up).
    explicit JourneyHarness(JourneyTools tools);

    bool isReady() const { return ready_; }
    const QString &problem() const { return problem_; }
    QString path(const QString &name) const { return folder_.filePath(name); }
    // The environment a journey runs in: the temporary home and XDG folders, the desktop's X
    // display, the real backends but the tray's fake.
    QProcessEnvironment environment() const;

    // `text` spoken by flite, with 0.3 s of silence before it and 0.6 s after, at `rate` Hz with
    // `channels` channels, as a WAV file named `name`.
    std::optional<QString> speech(const QString &name, const QString &text, int rate = 16000, int channels = 1);
    // `seconds` of quiet noise, too short to hold a word.
    std::optional<QString> quietClip(const QString &name, double seconds);

    // The journey file of `steps`, with the pad as its target (with its web title when
    // `webTitle`), run by the built application to its end or the time-out. A pad that the
    // journey left running is ended afterwards.
    JourneyRun run(const QJsonArray &steps, bool webTitle = false);

private:
    bool fail(const QString &why);
    bool tool(const QString &program, const QStringList &arguments);
    void endTarget(const JourneyRun &run);

    JourneyTools tools_;
    QTemporaryDir folder_;
    QString problem_;
    bool ready_ = false;
};

} // namespace ravlo::testing
