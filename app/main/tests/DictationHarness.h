#pragma once

// Whole dictations against the built application, for the end-to-end test and the dictation
// benchmarks: `<bundle>/ravlo` with its real engine under the sandbox, in data, preferences and
// cache folders of its own; the text target (a Qt program with a line field, a text area and
// a password field), or a program of the caller's choice, in front; right Ctrl held and
// released by another X client through XTest; speech made by flite at run time and played into
// the sound server's null sink, which the application hears through the capture source fed by it.
//
// Needs the services of scripts/test: an X display with a window manager, a D-Bus session with
// the accessibility bus, and PulseAudio with the sink $RAVLO_TEST_SINK (default "vsink"). The
// application inherits DISPLAY, DBUS_SESSION_BUS_ADDRESS and PULSE_SERVER.
//
// The application starts as a user's who has been through the first-run setup, on a desktop
// whose tray shows its icon (HarnessOptions), so that neither the setup window nor the notice
// of a hidden icon takes the focus from the text target.
//
// Every wait is bounded and ends as soon as what it waits for is seen. A step that fails
// returns false (or none) and leaves a readable account in problem(); report() adds what the
// application printed and its logs.

#include "engine/protocol/Param.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QProcess;

namespace ravlo {
class AtspiAccessibility;
class X11FrontApp;
} // namespace ravlo

namespace ravlo::testing {

class OtherXProgram;
class TextTargetProgram;

// Where the built programs and the speech tools are.
struct DictationTools {
    QString bundleFolder; // the build's bundle: "ravlo", "RAVLO Helper", the seal
    QString textTarget;   // the text target program
    QString flite;
    QString sox;
};

// The world the application starts in. The defaults are the whole-dictation tests' world, in
// which no window of the application's own comes in front of the text target.
struct HarnessOptions {
    // "ai.corvanel.onboarded" true in the application's preferences file before each start
    // (other values there are kept); when false the harness writes nothing there, and the first
    // start finds a new user's empty preferences.
    bool onboarded = true;
    // The tray presence layer's fake (RAVLO_TRAY_BACKEND=fake: settled, with a host) in the
    // application's environment; when false the application looks for the desktop's real tray
    // host on its display and session bus.
    bool fakeTray = true;
};

// A sentence spoken by flite (voice "slt" unless another is asked for), with 0.3 s of silence
// before it and 0.6 s after, so that neither its first nor its last word is cut by the start or
// the end of the capture.
struct SpokenSentence {
    QString text;
    QString wavFile;
    double speechSeconds = 0; // flite's speech alone, without the silence
};

// Two sentences of about 3 s each in flite's "slt" voice. The engine's recogniser gets every word
// of both whatever the silence around them, their loudness and the decodes before them (many
// other sentences lose a word to one of these); a test may still allow kMostWordErrors.
inline const QString kVisitSentence = QStringLiteral("my sister will visit us next week with her children");
inline const QString kMeetingSentence = QStringLiteral("our team will meet again after lunch to review the plan");
inline constexpr double kMostWordErrors = 0.10;

// Whether the services of scripts/test that a harness needs are in the environment (DISPLAY,
// DBUS_SESSION_BUS_ADDRESS, PULSE_SERVER); else says which is missing on standard error, after
// `program`'s name, and how to start them.
bool servicesPresent(const char *program);

// Runs a tool (flite, sox, pactl...) to its end, at most 30 s; its standard output, or none with
// `why` set (it did not run to its end, or failed, with its standard error).
std::optional<QString> runTool(const QString &program, const QStringList &arguments, QString *why);

// The words of `text` for comparison: lower case, every character that is not a letter, a
// digit or an apostrophe taken as a space.
QStringList comparableWords(const QString &text);

// Word error rate of `heard` against `reference` after comparableWords(): substitutions,
// insertions and deletions of the best word alignment divided by the reference's word count
// (1 for an empty reference with anything heard, 0 when both are empty).
double wordErrorRate(const QString &reference, const QString &heard);

// How a dictation's sentence landed in a field, judged by what the field gained: "lost" when it
// gained no word, "twice" when the sentence twice over matches it better than the sentence
// once, else "once".
enum class Landing { once, twice, lost };
Landing landingOf(const QString &sentence, const QString &added);

// The dictation log as written so far, split into its lines.
class DictationLogFile {
public:
    struct Mark {
        QString label;       // "released", "context read", ..., "inserted=true"
        qint64 milliseconds; // since the trigger was released
    };

    // An absent file reads as an empty log.
    static DictationLogFile read(const QString &file);

    // The text of every line after its timestamp and the two spaces.
    const QStringList &texts() const { return texts_; }
    // The timeline marks in file order.
    const std::vector<Mark> &marks() const { return marks_; }
    // The insertion notes ("insertion app=... via=...") in file order.
    QStringList insertionNotes() const;

    // How many marks have a label starting with `label`.
    int count(const QString &label) const;
    // The `index`-th (from 0) mark whose label starts with `label`. Marks of one dictation may
    // land in any order, but dictations do not overlap, so the n-th "released" and the n-th
    // "inserted=" belong to the same dictation.
    std::optional<Mark> nth(const QString &label, int index) const;

private:
    QStringList texts_;
    std::vector<Mark> marks_;
};

class DictationHarness {
public:
    // Bounds of the waits, generous for a machine busy with other work; each wait ends as soon
    // as what it waits for is seen.
    static constexpr std::chrono::seconds kStartTimeout{90};     // application up, engine ready
    static constexpr std::chrono::seconds kDictationTimeout{90}; // release to text in the field

    explicit DictationHarness(DictationTools tools, HarnessOptions options = {});

    // Stops the application (SIGTERM, then SIGKILL) and the target; releases the trigger.
    ~DictationHarness();
    DictationHarness(const DictationHarness &) = delete;
    DictationHarness &operator=(const DictationHarness &) = delete;

    // Why the last step failed.
    const QString &problem() const { return problem_; }
    // problem(), the application's output and the tails of its dictation and engine logs.
    QString report() const;

    // Starts the application and waits for its "RAVLO is ready" line; fails on a line beginning
    // "RAVLO cannot" or an early exit. The same as launchApplication() then waitUntilReady().
    bool startApplication();
    // The two halves of startApplication(), for a caller that watches the application while it
    // starts: launchApplication() returns once the process runs (its pid known), and
    // waitUntilReady() waits for the line. Lines printed in between are kept while the caller
    // runs the event loop (waitUntil), and seen by waitUntilReady().
    bool launchApplication();
    bool waitUntilReady();
    // SIGTERM; true when the application exited with 0 and its engine process is gone.
    bool stopApplication();
    qint64 applicationPid() const;
    // Everything the application wrote to standard output and standard error so far.
    QString applicationOutput() const;

    // Starts the text target and gives `field` the focus ("line", "plain" or "secret"); true
    // once the target is the front application and the accessibility bus sees the field focused.
    bool startTarget(const QString &field);
    bool focus(const QString &field);
    QString fieldText(const QString &field);
    // The target as the front-application layer sees it (what the application records).
    QString targetIdentifier() const { return targetIdentifier_; }
    QString targetName() const { return targetName_; }

    // One key of the user's typing: an X keycode (evdev + 8), with Shift held when `shifted`.
    struct UserKey {
        unsigned int keycode = 0;
        bool shifted = false;
    };
    // X keycodes of the keys a user edits with.
    static constexpr unsigned int kEnd = 115;
    static constexpr unsigned int kLeft = 113;
    static constexpr unsigned int kBackspace = 22;
    // The user types `keys` into the focused field, as another X client's key presses (which
    // the application takes for the user's own). The target must have been started.
    bool userTypes(const std::vector<UserKey> &keys);

    // The user's mouse: moved to a point of the screen, and a left click there.
    bool pointerTo(int x, int y);
    bool clickAt(int x, int y);
    // The screen's width and height (the target must have been started).
    std::array<int, 2> screenSize() const;
    // The application's window named `title` on the screen (x, y, width, height), as the
    // window manager lists it, when one is shown.
    std::optional<std::array<int, 4>> applicationWindow(const QString &title);

    // flite and sox make the sentence in the harness's folder, spoken in flite's `voice`
    // ("slt", "awb", "rms", "kal16"...).
    std::optional<SpokenSentence> speak(const QString &text, const QString &voice = QStringLiteral("slt"));

    // One dictation into the focused `field`: holds right Ctrl, waits for the application's
    // recording stream, plays the sentence into the sink, releases the key, and waits until the
    // dictation log shows a new "inserted=" mark and the field's text has changed. Returns the
    // field's whole text then. With `onRequest`, it is run once the log shows the dictation's
    // "request sent" mark, and the dictation fails when it does.
    std::optional<QString> dictate(const SpokenSentence &sentence, const QString &field,
                                   const std::function<bool()> &onRequest = {});

    // The engine this application started: the "RAVLO Helper" process below it.
    std::optional<qint64> enginePid() const;
    // Waits until an engine other than `previous` runs below the application and answers
    // "status" with "ready" true; returns its pid.
    std::optional<qint64> waitForEngine(std::optional<qint64> previous = std::nullopt);
    // Sends `op` with `params` to the engine's socket, checking (as the application does) that
    // the peer is the engine this application started; the reply object when "ok" is true.
    std::optional<QJsonObject> askEngine(const QString &op, const Param::Object &params = {});
    // SIGKILL to the engine process, as a crash would end it.
    bool killEngine();
    // SIGSTOP to the engine process: it takes no request off its socket and answers nothing
    // until it is killed.
    bool freezeEngine();

    QString dataFolder() const;      // $XDG_DATA_HOME/Corvanel
    QString preferencesFile() const; // preferences.json in $XDG_CONFIG_HOME/Corvanel
    QString dictationLog() const;    // logs/dictation.log in the data folder
    QString engineLog() const;       // logs/engine.log in the data folder
    QString engineSocket() const;    // strelld.sock in the engine's folder of the data folder

    // The names of the recordings the engine has kept so far (engine/recordings/<id>.f32).
    QStringList keptRecordings() const;
    // The recording the last dictation kept: the path of the one kept recording whose name is
    // not in `before`; none when there is not exactly one.
    std::optional<QString> newRecording(const QStringList &before) const;
    // The parameters of a "transcribe" of kept recording `file` (raw little-endian 32-bit floats
    // at 16 kHz, sent in Base64 as the application sends them) that keeps nothing; none when
    // the file cannot be read. "speech_seconds", which only a kept dictation stores, is the
    // recording's length.
    static std::optional<Param::Object> transcribeParameters(const QString &file);

private:
    bool fail(const QString &why);
    bool recordingOpen() const;
    bool pressUntilRecording();
    bool play(const QString &wavFile);

    DictationTools tools_;
    HarnessOptions options_;
    QTemporaryDir folder_;
    QString problem_;
    std::unique_ptr<QProcess> application_;
    QString applicationStdout_;
    QString applicationStderr_;
    std::unique_ptr<TextTargetProgram> target_;
    std::unique_ptr<OtherXProgram> keyboard_;
    std::unique_ptr<X11FrontApp> frontApp_;
    std::unique_ptr<AtspiAccessibility> accessibility_;
    QString targetIdentifier_;
    QString targetName_;
    int sentences_ = 0;

    // --- the preferences and the environment of the next start, and later copies ---
    // For the tests of the one running copy and of the taskbar: what a user changes before
    // starting the application, and the copies they start while it runs.
public:
    // Writes `value` under `key` in the application's preferences file (other values are kept),
    // as the application writes it; the next start reads it.
    bool writePreference(const QString &key, const QJsonValue &value);
    // The application's environment at every later start, of the application and of its later
    // copies: `name` set to `value`, or removed when there is no value.
    void changeEnvironment(const QString &name, const std::optional<QString> &value);

    // Starts another copy of `ravlo` while the application runs, as a user would from a
    // terminal or the desktop entry: with `arguments`, in the same folders and environment as
    // the application's last start. Returns the copy's number (from 0) once it runs.
    std::optional<int> launchCopy(const QStringList &arguments = {});
    // Waits for copy `copy` to end, at most `timeout`; its exit code when it exited (a crash
    // and a copy still running are failures, said in problem()).
    std::optional<int> waitForCopyExit(int copy, std::chrono::seconds timeout = kStartTimeout);
    // How many copies were started; the pid of copy `copy` while it runs (else 0).
    int copies() const { return int(copies_.size()); }
    qint64 copyPid(int copy) const;
    // Everything copy `copy` wrote to standard output and standard error so far.
    QString copyOutput(int copy) const;

private:
    struct Copy;
    void applyEnvironmentChanges(QProcessEnvironment &environment);
    Copy *copy(int number) const;

    std::vector<std::pair<QString, std::optional<QString>>> environmentChanges_;
    std::optional<QProcessEnvironment> lastEnvironment_; // the application's last start's
    std::vector<std::unique_ptr<Copy>> copies_;

    // --- A dictation in steps, for a test that looks at the desktop while the trigger is held
    // and dictates into the application's own windows (the whole-shell test); dictate() makes
    // the same steps into the text target's field. ---
public:
    // Opens the user's keyboard and mouse (another X client's XTest) without starting the text
    // target; startTarget() opens them too.
    bool openUserInput();
    // Holds right Ctrl until the application records (pressed again while it ignores the
    // press, as in dictate()).
    bool holdTrigger();
    // Starts playing the sentence into the sink while the trigger is held, and returns at once.
    bool startSpeaking(const SpokenSentence &sentence);
    // Whether the sentence of startSpeaking() is still playing.
    bool speaking() const;
    // Waits until the sentence has played, then lets the trigger go (also when the playing
    // failed); false when it failed.
    bool releaseTrigger();
    // startSpeaking(), then releaseTrigger().
    bool speakAndRelease(const SpokenSentence &sentence);
    // How many "inserted=" marks the dictation log holds now.
    int insertedMarks() const;
    // Waits until the dictation log holds more than `before` "inserted=" marks, at most
    // kDictationTimeout; fails sooner when the application ends.
    bool waitForInsertion(int before);

private:
    std::unique_ptr<QProcess> speech_;

    // --- A program of the caller's choice as the target (an editor, a terminal), dictated into
    // with the steps above. ---
public:
    // When startProgram() takes the program for ready.
    enum class ProgramReady {
        inFront,         // its window is the front application's
        textFieldFocused // and the accessibility bus sees an editable text field of it focused
    };
    // Starts `program` with `arguments` in place of the text target, and opens the user's
    // keyboard and mouse. It runs with HOME and the XDG folders in the harness's folder (so it
    // neither reads nor writes the user's settings), on the X display (xcb, GDK's x11) and with
    // Qt's accessibility on; its standard error goes to program-stderr.txt in the harness's
    // folder. True once it is ready as `ready` says, at most kStartTimeout; it is stopped
    // (SIGTERM, then SIGKILL) with the harness.
    bool startProgram(const QString &program, const QStringList &arguments, ProgramReady ready);
    // The whole text of the focused field of the program of startProgram(), read through the
    // accessibility bus; none when none of its fields has the focus or its text cannot be read.
    std::optional<QString> focusedText();
    // The path of `name` in the harness's folder, which goes with the harness.
    QString folderPath(const QString &name) const;

private:
    std::unique_ptr<QProcess> program_;
};

} // namespace ravlo::testing
