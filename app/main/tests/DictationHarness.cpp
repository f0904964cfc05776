/*
 * Runs a real ravlo process in a temporary folder and drives it from outside: synthetic key
 * presses, speech played into a sound sink, and a target window that receives the text. A
 * dictation holds right Ctrl until a recording stream shows up, plays a sentence, releases the
 * key, then waits for a new mark in the dictation log and reads the target. The application must
 * be launched and the keyboard opened before the trigger is held. Failures are kept in problem_,
 * which report() prints with the logs, and the engine is found as a process below the application.
 */
#include "DictationHarness.h"

#include "testing/TextTargetProgram.h"

#include "access/linux/AtspiAccessibility.h"
#include "base/Preferences.h"
#include "engine/protocol/DaemonClient.h"
#include "engine/protocol/RequestEnvelope.h"
#include "frontapp/linux/X11FrontApp.h"
#include "testing/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>

#include <sys/types.h>

// Last: it brings GoogleTest and then the X11 headers, whose macros (Bool, None...) would break
// the Qt headers above.
#include "keys/tests/OtherXProgram.h"

namespace ravlo::testing {
namespace {

using namespace std::chrono_literals;

// Both phrases are matched as the start of a line on the application's standard output, so a
// change to its wording there makes waitUntilReady run into its timeout.
const QString kReadyLine = QStringLiteral("RAVLO is ready");
const QString kCannotLine = QStringLiteral("RAVLO cannot");
// Compared with the comm field of /proc, which Linux cuts to 15 characters; these 12 fit, but a
// longer name would have to be given here in its cut form.
const QString kEngineName = QStringLiteral("RAVLO Helper");
// runTool grants this to the start and to the finish separately, so one call can block for about
// twice as long.
constexpr auto kToolTimeout = 30s;
constexpr std::chrono::milliseconds kFirstRecordingWait = 1s; // press to the recording stream
constexpr int kPressAttempts = 4;                             // waits of 1, 2, 4 and 8 s

// The last `count` lines of `file`, or a note that it is missing.
QString tail(const QString &file, int count)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("(no file %1)\n").arg(file);
    // Text that ends in a newline gives an empty last piece, which counts towards `count`:
    // "a\nb\n" with a count of 2 keeps "b" and the empty piece.
    QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

struct ProcessEntry {
    qint64 parent = 0;
    QString name;
    // Ended but not yet collected by its parent, so its pid still stands in /proc.
    bool zombie = false;
};

// Every process of the machine: pid to parent, name (comm) and whether it has ended.
std::map<qint64, ProcessEntry> processTable()
{
    std::map<qint64, ProcessEntry> table;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : pids) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        if (!isPid)
            continue;
        // A process can end between the listing and this open; it is then left out of the table.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const QString line = QString::fromUtf8(stat.readAll());
        // The name runs from the first "(" to the last ")". For "42 (a) b) S 7 ..." that gives the
        // name "a) b", and the text from close + 2 on starts with the state "S" and the parent 7.
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            continue;
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        if (rest.size() < 2)
            continue;
        table[pid] = {rest.at(1).toLongLong(), line.mid(open + 1, close - open - 1), rest.at(0) == QLatin1String("Z")};
    }
    return table;
}

// Climbs from `pid` through the parents. With 30 below 20 below 10, asking whether 10 is an
// ancestor of 30 visits 20, then 10, and answers true; a process is not counted as its own
// ancestor.
bool isAncestor(const std::map<qint64, ProcessEntry> &table, qint64 ancestor, qint64 pid)
{
    // The table is read while processes come and go, so its parent links may not form a proper
    // tree. The limit of 64 steps ends the climb even if they run in a circle.
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        const auto entry = table.find(pid);
        if (entry == table.end())
            return false;
        pid = entry->second.parent;
        if (pid == ancestor)
            return true;
    }
    return false;
}

// A zombie counts as gone: it runs no more code, and how soon its entry disappears depends on its
// parent, not on the process itself.
bool processGone(qint64 pid)
{
    const std::map<qint64, ProcessEntry> table = processTable();
    const auto entry = table.find(pid);
    return entry == table.end() || entry->second.zombie;
}

// Word edit distance with one row instead of a full matrix: after round i, row[j] is the cost of
// turning the first i words of `a` into the first j words of `b`. For "the cat" against "the hat
// sat" the row goes from 0 1 2 3 to 1 0 1 2 to 2 1 1 2, so the distance is 2: one word replaced
// and one added.
qint64 levenshtein(const QStringList &a, const QStringList &b)
{
    std::vector<qint64> row(static_cast<std::size_t>(b.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = qint64(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // Holds the previous round's value at j - 1, which the inner loop has already overwritten
        // in the row by the time it is needed.
        qint64 diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qint64 above = row[std::size_t(j)];
            const qint64 substitution = diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            // The three candidates are a word of `a` left out, a word of `b` added, and a match or
            // replacement.
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1, substitution});
            diagonal = above;
        }
    }
    return row.back();
}

} // namespace

// Lowercases and turns whatever is not a letter, a digit or a plain apostrophe into a break
// between words: "Don't stop, well-known!" becomes don't, stop, well, known. Case and punctuation
// thus don't count as recognition errors.
QStringList comparableWords(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text)
        plain.append(c.isLetterOrNumber() || c == QLatin1Char('\'') ? c.toLower() : QLatin1Char(' '));
    return plain.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Edits divided by the number of expected words, so the result can exceed 1: two expected words
// and six heard ones that contain them give 4 / 2 = 2.0.
double wordErrorRate(const QString &reference, const QString &heard)
{
    const QStringList expected = comparableWords(reference);
    const QStringList got = comparableWords(heard);
    // Guards the division: with nothing expected, silence is a perfect result and any word a
    // complete miss.
    if (expected.isEmpty())
        return got.isEmpty() ? 0.0 : 1.0;
    return double(levenshtein(expected, got)) / double(expected.size());
}

// Compares the added text with the sentence and with the sentence doubled, and takes the closer
// one, so that misheard words don't hide a double insertion. For a sentence of four words, a
// perfect double scores 4 / 4 = 1 against 0 / 8 = 0, which gives twice.
Landing landingOf(const QString &sentence, const QString &added)
{
    // Text made of spaces and punctuation alone counts as lost too.
    if (comparableWords(added).isEmpty())
        return Landing::lost;
    const double once = wordErrorRate(sentence, added);
    const double twice = wordErrorRate(sentence + QLatin1Char(' ') + sentence, added);
    // A tie goes to once: a single unrelated word against a four-word sentence scores 4 / 4 and 8
    // / 8.
    return twice < once ? Landing::twice : Landing::once;
}

// Reads the whole file afresh on each call, which is what lets callers poll it for new marks. A
// log that does not exist yet gives an empty result, so counts taken before the first dictation
// are 0.
DictationLogFile DictationLogFile::read(const QString &file)
{
    // Two spaces divide the time stamp from the text, and two more divide a mark's label from its
    // time: once the stamp is off, "request sent  +120ms" yields the label "request sent" and 120.
    // A line without a stamp is taken whole.
    static const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ  (.*)$"));
    static const QRegularExpression mark(QStringLiteral("^(.+)  \\+(\\d+)ms$"));
    DictationLogFile log;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return log;
    for (const QString &raw : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch stamped = line.match(raw);
        const QString text = stamped.hasMatch() ? stamped.captured(1) : raw;
        // Marks are kept here as well as in marks_, so texts_ holds the non-empty lines of the log
        // in file order.
        log.texts_.append(text);
        if (const QRegularExpressionMatch m = mark.match(text); m.hasMatch())
            log.marks_.push_back({m.captured(1), m.captured(2).toLongLong()});
    }
    return log;
}

QStringList DictationLogFile::insertionNotes() const
{
    QStringList notes;
    for (const QString &text : texts_)
        if (text.startsWith(QLatin1String("insertion app=")))
            notes.append(text);
    return notes;
}

// Matches the start of the label, so "inserted=" counts such marks whatever value follows the
// equals sign.
int DictationLogFile::count(const QString &label) const
{
    return int(std::count_if(marks_.begin(), marks_.end(), [&](const Mark &m) { return m.label.startsWith(label); }));
}

std::optional<DictationLogFile::Mark> DictationLogFile::nth(const QString &label, int index) const
{
    // `index` counts from 0 and is lowered just for matching marks, because && skips the decrement
    // for the others. With index 1 the first match compares 1 with 0 and goes on, the second
    // compares 0 with 0 and is returned.
    for (const Mark &m : marks_)
        if (m.label.startsWith(label) && index-- == 0)
            return m;
    return std::nullopt;
}

// Reports the first variable that is unset or empty and stops there, so a second missing one shows
// up on the next run.
bool servicesPresent(const char *program)
{
    for (const char *service : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER"})
        if (qEnvironmentVariableIsEmpty(service)) {
            std::fprintf(stderr, "%s: %s is not set; run under the services of scripts/lib/services.sh\n", program,
                         service);
            return false;
        }
    return true;
}

// Blocks until the tool has ended and returns its standard output. `why` must point to a string;
// it is written on failure and left alone on success.
std::optional<QString> runTool(const QString &program, const QStringList &arguments, QString *why)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(int(std::chrono::milliseconds(kToolTimeout).count())) ||
        !process.waitForFinished(int(std::chrono::milliseconds(kToolTimeout).count()))) {
        // The child is killed and then waited for, so that it is not still running when its
        // QProcess goes out of scope.
        process.kill();
        process.waitForFinished();
        *why = QStringLiteral("%1 did not run to its end: %2").arg(program, process.errorString());
        return std::nullopt;
    }
    // Output of a tool that crashed or returned a non-zero code is dropped, and its standard error
    // goes into `why` instead.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *why = QStringLiteral("%1 %2 failed (exit %3): %4")
                   .arg(program, arguments.join(QLatin1Char(' ')))
                   .arg(process.exitCode())
                   .arg(QString::fromLocal8Bit(process.readAllStandardError()));
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

DictationHarness::DictationHarness(DictationTools tools, HarnessOptions options)
    : tools_(std::move(tools)), options_(options)
{}

// Ends the application before the keyboard and the target, so both still exist while it shuts
// down. Later copies are members and end after this body, through their own destructor.
DictationHarness::~DictationHarness()
{
    if (application_ && application_->state() != QProcess::NotRunning) {
        application_->terminate();
        // QProcess updates state() as Qt handles its events, so this poll relies on waitUntil
        // letting them run between checks.
        if (!waitUntil([this] { return application_->state() == QProcess::NotRunning; }, 10s)) {
            application_->kill();
            application_->waitForFinished(5000);
        }
    }
    keyboard_.reset(); // releases a key still held
    target_.reset();
    if (program_ && program_->state() != QProcess::NotRunning) {
        program_->terminate();
        if (!program_->waitForFinished(5000)) {
            program_->kill();
            program_->waitForFinished(5000);
        }
    }
}

// Returns false so that bool methods can end with `return fail(...)`; methods with an optional
// result call it and return nullopt. Each call replaces the previous problem, so the last one is
// what report() shows.
bool DictationHarness::fail(const QString &why)
{
    problem_ = why;
    return false;
}

QString DictationHarness::report() const
{
    return problem_ + QStringLiteral("\n--- ravlo's output ---\n") + applicationOutput() +
           QStringLiteral("--- dictation log ---\n") + tail(dictationLog(), 40) +
           QStringLiteral("--- engine log ---\n") + tail(engineLog(), 40);
}

// Lies below the folder that launchApplication passes as XDG_DATA_HOME. The logs, the socket and
// the recordings are all looked up from here, so the two must change together.
QString DictationHarness::dataFolder() const
{
    return folder_.filePath(QStringLiteral("data/Corvanel"));
}

// Has to agree in the same way with the XDG_CONFIG_HOME that launchApplication sets.
QString DictationHarness::preferencesFile() const
{
    return folder_.filePath(QStringLiteral("config/Corvanel/preferences.json"));
}

QString DictationHarness::dictationLog() const
{
    return dataFolder() + QStringLiteral("/logs/dictation.log");
}

QString DictationHarness::engineLog() const
{
    return dataFolder() + QStringLiteral("/logs/engine.log");
}

QString DictationHarness::engineSocket() const
{
    return dataFolder() + QStringLiteral("/engine/strelld.sock");
}

// File names without their folder, sorted by name; a folder that does not exist yet gives an empty
// list.
QStringList DictationHarness::keptRecordings() const
{
    return QDir(dataFolder() + QStringLiteral("/engine/recordings"))
        .entryList({QStringLiteral("*.f32")}, QDir::Files, QDir::Name);
}

// `before` is a list taken from keptRecordings() ahead of the dictation. With a.f32 before and
// a.f32 and b.f32 now, the path of b.f32 is returned; no new file, or more than one, gives nullopt
// because the answer would not be clear.
std::optional<QString> DictationHarness::newRecording(const QStringList &before) const
{
    QStringList added = keptRecordings();
    added.removeIf([&](const QString &name) { return before.contains(name); });
    if (added.size() != 1)
        return std::nullopt;
    return dataFolder() + QStringLiteral("/engine/recordings/") + added.front();
}

// Turns a file of raw 32-bit float samples into the parameters of a transcription request, with
// the bytes sent unchanged as base64.
std::optional<Param::Object> DictationHarness::transcribeParameters(const QString &file)
{
    constexpr int kSampleRate = 16000;
    QFile recording(file);
    if (!recording.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray samples = recording.readAll();
    // The integer division counts whole samples before the rate is applied: 64000 bytes are 16000
    // samples, hence 1.0 second.
    const double seconds = double(samples.size() / qsizetype(sizeof(float))) / kSampleRate;
    return Param::Object{{QStringLiteral("audio"), QString::fromLatin1(samples.toBase64())},
                         {QStringLiteral("sample_rate"), kSampleRate},
                         {QStringLiteral("retain"), false},
                         {QStringLiteral("speech_seconds"), seconds}};
}

// 0 before the launch and also once the process has ended, since QProcess then reports no id.
// Callers that need the pid after the end must read it earlier.
qint64 DictationHarness::applicationPid() const
{
    return application_ ? application_->processId() : 0;
}

// All of standard output comes first and then all of standard error, so the order between the two
// streams is not kept.
QString DictationHarness::applicationOutput() const
{
    return applicationStdout_ + applicationStderr_;
}

bool DictationHarness::startApplication()
{
    return launchApplication() && waitUntilReady();
}

// Prepares the private folders, the preferences and the environment, then starts the process and
// returns as soon as it runs; waitUntilReady() does the waiting for its keys.
bool DictationHarness::launchApplication()
{
    if (!folder_.isValid())
        return fail(QStringLiteral("no temporary folder"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *kind : {"data", "config", "cache"}) {
        const QString path = folder_.filePath(QString::fromLatin1(kind));
        if (!QDir().mkpath(path))
            return fail(QStringLiteral("cannot make %1").arg(path));
    }
    // Written as the application writes it (Preferences makes its folder private).
    if (options_.onboarded && !Preferences(preferencesFile()).setValue(PreferenceKey::onboarded, true))
        return fail(QStringLiteral("cannot write %1").arg(preferencesFile()));
    // These three point the application at the temporary folder, so a run neither reads nor
    // changes the user's own data, settings and cache.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder_.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder_.filePath(QStringLiteral("cache")));
    // A desktop session's application: on the X display (the test runner asks its own tests
    // for offscreen widgets), with the real backends of every facility but the tray's when
    // the options ask for its fake.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Backend choices inherited from the test runner are dropped. keys() returns a list of its
    // own, so removing entries inside the loop does not disturb it.
    for (const QString &name : environment.keys())
        if (name.startsWith(QLatin1String("RAVLO_")) && name.endsWith(QLatin1String("_BACKEND")))
            environment.remove(name);
    // Has to follow the loop above, which would otherwise remove this variable again.
    if (options_.fakeTray)
        environment.insert(QStringLiteral("RAVLO_TRAY_BACKEND"), QStringLiteral("fake"));
    // Comes last so that the caller's changes win over everything set here, and so that the
    // remembered environment is the one the process gets.
    applyEnvironmentChanges(environment);

    application_ = std::make_unique<QProcess>();
    application_->setProcessEnvironment(environment);
    // The streams stay apart because waitUntilReady searches standard output for its phrases.
    application_->setProcessChannelMode(QProcess::SeparateChannels);
    // The process is also the context object of the connection, so the lambda is disconnected when
    // the QProcess is destroyed.
    QObject::connect(application_.get(), &QProcess::readyReadStandardOutput, application_.get(),
                     [this] { applicationStdout_ += QString::fromUtf8(application_->readAllStandardOutput()); });
    QObject::connect(application_.get(), &QProcess::readyReadStandardError, application_.get(),
                     [this] { applicationStderr_ += QString::fromUtf8(application_->readAllStandardError()); });
    const QString program = tools_.bundleFolder + QStringLiteral("/ravlo");
    application_->start(program, {});
    if (!application_->waitForStarted(10000))
        return fail(QStringLiteral("%1 did not start: %2").arg(program, application_->errorString()));
    return true;
}

bool DictationHarness::waitUntilReady()
{
    if (!application_)
        return fail(QStringLiteral("ravlo was not launched"));
    const auto answered = [this](const QString &prefix) {
        for (const QString &line : applicationStdout_.split(QLatin1Char('\n')))
            if (line.startsWith(prefix))
                return true;
        return false;
    };
    // Any of three events ends the wait, so a failed start is reported at once instead of after
    // the full timeout. `settled` does not tell which one it was, hence the checks that follow.
    const bool settled = waitUntil(
        [&] { return answered(kReadyLine) || answered(kCannotLine) || application_->state() == QProcess::NotRunning; },
        kStartTimeout);
    // Asked first: an application that said it was ready and has ended since still counts as
    // having become ready.
    if (answered(kReadyLine))
        return true;
    if (answered(kCannotLine))
        return fail(QStringLiteral("ravlo could not arm its keys"));
    if (application_->state() == QProcess::NotRunning)
        return fail(QStringLiteral("ravlo ended (exit %1) without saying \"%2\"")
                        .arg(application_->exitCode())
                        .arg(kReadyLine));
    return fail(
        settled ? QStringLiteral("ravlo said nothing expected")
                : QStringLiteral("ravlo did not say \"%1\" within %2 s").arg(kReadyLine).arg(kStartTimeout.count()));
}

// Succeeds if SIGTERM leads to exit code 0 within 10 seconds and the engine is gone at most 5
// seconds later.
bool DictationHarness::stopApplication()
{
    if (!application_ || application_->state() == QProcess::NotRunning)
        return fail(QStringLiteral("ravlo is not running"));
    // Has to be read before the stop: enginePid() searches below the application's pid, which is
    // no longer known once the process has ended.
    const std::optional<qint64> engine = enginePid();
    application_->terminate();
    if (!waitUntil([this] { return application_->state() == QProcess::NotRunning; }, 10s)) {
        application_->kill();
        application_->waitForFinished(5000);
        return fail(QStringLiteral("ravlo was still running 10 s after SIGTERM"));
    }
    // After a crash QProcess gives the signal number as the exit code on Unix, which is why the
    // message changes its wording.
    if (application_->exitStatus() != QProcess::NormalExit || application_->exitCode() != 0)
        return fail(QStringLiteral("ravlo ended with %1 %2 after SIGTERM")
                        .arg(application_->exitStatus() == QProcess::NormalExit ? QStringLiteral("exit code")
                                                                                : QStringLiteral("a crash, signal"))
                        .arg(application_->exitCode()));
    if (engine && !waitUntil([&] { return processGone(*engine); }, 5s))
        return fail(QStringLiteral("the engine (pid %1) outlived ravlo").arg(*engine));
    return true;
}

// The front-window reader, the accessibility client and the keyboard are made once and reused,
// while the target program is replaced on each call. The new target is built before the old one is
// destroyed.
bool DictationHarness::startTarget(const QString &field)
{
    if (!frontApp_)
        frontApp_ = std::make_unique<X11FrontApp>();
    if (!accessibility_)
        accessibility_ = std::make_unique<AtspiAccessibility>();
    if (!keyboard_) {
        keyboard_ = std::make_unique<OtherXProgram>();
        if (!keyboard_->isOpen())
            return fail(QStringLiteral("cannot open the X display for the key presses"));
    }
    target_ = std::make_unique<TextTargetProgram>(tools_.textTarget);
    if (!target_->ready())
        return fail(QStringLiteral("the text target did not show its window"));
    return focus(field);
}

// Waits until three views agree: the target accepted the focus request, its process owns the front
// window, and accessibility reports a focused element there. Typing or dictating earlier could
// send the text elsewhere. startTarget must have run, as it creates the readers used here.
bool DictationHarness::focus(const QString &field)
{
    if (!target_ || !target_->focus(field))
        return fail(QStringLiteral("the text target did not focus its %1 field").arg(field));
    const qint64 pid = target_->pid();
    const bool seen = waitUntil([&] {
        const std::optional<FrontApplication> front = frontApp_->current();
        if (!front || front->pid != pid)
            return false;
        const AccessibleElement element = accessibility_->focusedElement(pid);
        if (!element)
            return false;
        const auto description = accessibility_->describe(element);
        if (!description.ok() || !description->focused)
            return false;
        // Kept from the same check that saw the window in front, so the identifier and name belong
        // to this target.
        targetIdentifier_ = front->identifier;
        targetName_ = front->name;
        return true;
    });
    return seen || fail(QStringLiteral("the text target's %1 field was not seen focused in front").arg(field));
}

// An empty string can mean an empty field, an unknown field name or no target at all.
QString DictationHarness::fieldText(const QString &field)
{
    return target_ ? target_->dump().value(field).toString() : QString();
}

bool DictationHarness::userTypes(const std::vector<UserKey> &keys)
{
    if (!keyboard_ || !target_)
        return fail(QStringLiteral("the text target must run before the user types"));
    for (const UserKey &key : keys) {
        // Shift is held around this one key and released before the next, so a shifted key does
        // not affect its neighbours.
        if (key.shifted)
            keyboard_->key(kLeftShift, true);
        keyboard_->tap(key.keycode);
        if (key.shifted)
            keyboard_->key(kLeftShift, false);
    }
    return true;
}

bool DictationHarness::pointerTo(int x, int y)
{
    if (!keyboard_)
        return fail(QStringLiteral("the text target must run before the user moves the mouse"));
    keyboard_->moveTo(x, y);
    return true;
}

// Button 1 is the left button in X.
bool DictationHarness::clickAt(int x, int y)
{
    if (!pointerTo(x, y))
        return false;
    keyboard_->click(1);
    return true;
}

// Both values are 0 as long as no keyboard connection has been made.
std::array<int, 2> DictationHarness::screenSize() const
{
    return keyboard_ ? keyboard_->screenSize() : std::array<int, 2>{0, 0};
}

std::optional<std::array<int, 4>> DictationHarness::applicationWindow(const QString &title)
{
    if (!keyboard_ || !application_)
        return std::nullopt;
    return keyboard_->windowOf(long(applicationPid()), title.toStdString());
}

// Synthesizes the text with flite, pads it with silence through sox and measures it. The counter
// gives each sentence its own files, sentence-1.wav and sentence-1-padded.wav for the first, so
// earlier sentences can be played again.
std::optional<SpokenSentence> DictationHarness::speak(const QString &text, const QString &voice)
{
    const QString number = QString::number(++sentences_);
    const QString spoken = folder_.filePath(QStringLiteral("sentence-%1.wav").arg(number));
    const QString padded = folder_.filePath(QStringLiteral("sentence-%1-padded.wav").arg(number));
    QString why;
    // The || stops at the first failure, so sox is not run on a file flite did not write. The
    // padding is 0.3 s before and 0.6 s after the words, which keeps them away from the edges of
    // the recording.
    if (!runTool(tools_.flite,
                 {QStringLiteral("-voice"), voice, QStringLiteral("-t"), text, QStringLiteral("-o"), spoken}, &why) ||
        !runTool(tools_.sox, {spoken, padded, QStringLiteral("pad"), QStringLiteral("0.3"), QStringLiteral("0.6")},
                 &why)) {
        fail(why);
        return std::nullopt;
    }
    // Measures the unpadded file: for 2.0 s of speech the padded file lasts 2.9 s, but the result
    // carries 2.0.
    const std::optional<QString> seconds =
        runTool(tools_.sox, {QStringLiteral("--i"), QStringLiteral("-D"), spoken}, &why);
    if (!seconds) {
        fail(why);
        return std::nullopt;
    }
    return SpokenSentence{text, padded, seconds->trimmed().toDouble()};
}

// Whether the application has a recording stream on the sound server (pactl lists each
// stream's client properties, the process id among them).
bool DictationHarness::recordingOpen() const
{
    QString why;
    const std::optional<QString> listing =
        runTool(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("source-outputs")}, &why);
    // The closing quote is part of the search, so pid 12 does not match a stream of pid 123. A
    // failed pactl call counts as no stream.
    const QString owner = QStringLiteral("application.process.id = \"%1\"").arg(applicationPid());
    return listing && listing->contains(owner);
}

// Holds right Ctrl until the application records. A press that comes while the previous
// dictation is still finishing (its text typed, its report on the way to the engine) is
// ignored by the application; it is released and made again, with a longer wait each time for
// a busy machine.
bool DictationHarness::pressUntilRecording()
{
    // Doubles after each attempt and limits both the wait for the stream and the wait after the
    // release, so four failed presses take at most about 30 s plus the pactl calls.
    std::chrono::milliseconds wait = kFirstRecordingWait;
    for (int attempt = 1; attempt <= kPressAttempts; ++attempt, wait *= 2) {
        keyboard_->key(kRightCtrl, true);
        // Returns with the key still down; the caller has to release it to end the recording.
        if (waitUntil([this] { return recordingOpen(); }, wait))
            return true;
        keyboard_->key(kRightCtrl, false);
        // Lets a stream that opened late close again before the next press. The result is ignored,
        // since the next attempt is made either way.
        waitUntil([this] { return !recordingOpen(); }, wait);
    }
    return fail(QStringLiteral("ravlo opened no recording stream after %1 presses of right Ctrl").arg(kPressAttempts));
}

// Returns after the whole file has been played, so a caller that then releases the key has every
// word inside the recording.
bool DictationHarness::play(const QString &wavFile)
{
    const QString sink = qEnvironmentVariable("RAVLO_TEST_SINK", QStringLiteral("vsink"));
    QProcess player;
    // The player keeps half a second of sound queued on the server: a player starved of the CPU
    // on a busy machine for less than that leaves no gap in the sink (a gap is silence in the
    // middle of the words). paplay drains the queue before it ends, so every sample has reached
    // the source when play() returns. (With the player's default latency the first sound reaches
    // the source over a second late.)
    player.start(QStringLiteral("paplay"),
                 {QStringLiteral("--device=") + sink, QStringLiteral("--latency-msec=500"), wavFile});
    if (!waitUntil([&] { return player.state() == QProcess::NotRunning; }, kToolTimeout)) {
        player.kill();
        player.waitForFinished();
        return fail(QStringLiteral("paplay did not finish within %1 s").arg(kToolTimeout.count()));
    }
    if (player.exitStatus() != QProcess::NormalExit || player.exitCode() != 0)
        return fail(QStringLiteral("paplay failed: %1").arg(QString::fromLocal8Bit(player.readAllStandardError())));
    return true;
}

// One complete dictation: press, play, release, wait for the log, wait for the field. Returns the
// field's whole text, including what stood there before, so the caller has to separate the added
// part.
std::optional<QString> DictationHarness::dictate(const SpokenSentence &sentence, const QString &field,
                                                 const std::function<bool()> &onRequest)
{
    if (!application_ || application_->state() == QProcess::NotRunning || !target_) {
        fail(QStringLiteral("ravlo and the text target must run before a dictation"));
        return std::nullopt;
    }
    // The text and both counts are taken before the key goes down; the log keeps earlier
    // dictations, and a new mark is recognised by the count having grown.
    const QString before = fieldText(field);
    const DictationLogFile logBefore = DictationLogFile::read(dictationLog());
    const int insertedBefore = logBefore.count(QStringLiteral("inserted="));
    const int sentBefore = logBefore.count(QStringLiteral("request sent"));
    if (!pressUntilRecording())
        return std::nullopt;
    const bool played = play(sentence.wavFile);
    // Released before `played` is looked at, so a failed player does not leave right Ctrl held
    // down.
    keyboard_->key(kRightCtrl, false);
    if (!played)
        return std::nullopt;
    // Lets a caller act while the engine is at work: the hook runs once the request is logged as
    // sent and before the insertion is waited for. If it returns false the dictation is given up,
    // and problem_ keeps whatever the hook left there.
    if (onRequest) {
        const bool sent = waitUntil(
            [&] { return DictationLogFile::read(dictationLog()).count(QStringLiteral("request sent")) > sentBefore; },
            kDictationTimeout);
        if (!sent) {
            fail(QStringLiteral("the dictation log shows no \"request sent\" mark"));
            return std::nullopt;
        }
        if (!onRequest())
            return std::nullopt;
    }

    const bool logged = waitUntil(
        [&] {
            return DictationLogFile::read(dictationLog()).count(QStringLiteral("inserted=")) > insertedBefore ||
                   application_->state() == QProcess::NotRunning;
        },
        kDictationTimeout);
    // Tested before `logged`, because the end of the application also ends the wait; an
    // application that logged the insertion and then ended is reported as ended.
    if (application_->state() == QProcess::NotRunning) {
        fail(QStringLiteral("ravlo ended during the dictation (exit %1)").arg(application_->exitCode()));
        return std::nullopt;
    }
    if (!logged) {
        fail(QStringLiteral("the dictation log shows no \"inserted=\" mark %1 s after the release")
                 .arg(kDictationTimeout.count()));
        return std::nullopt;
    }
    QString after;
    // The mark and the visible text come from two processes, so the field may change a little
    // after the log does. `after` keeps the last text read, which on success is the changed one.
    if (!waitUntil([&] { return (after = fieldText(field)) != before; })) {
        fail(QStringLiteral("the log shows an insertion but the %1 field still reads \"%2\"").arg(field, before));
        return std::nullopt;
    }
    return after;
}

// Looks for a live process with the engine's name anywhere below the application, so the engine of
// another ravlo on the same machine is not taken for ours. The table is ordered by pid; if several
// match, the lowest one is returned.
std::optional<qint64> DictationHarness::enginePid() const
{
    const qint64 application = applicationPid();
    if (application <= 0)
        return std::nullopt;
    const std::map<qint64, ProcessEntry> table = processTable();
    for (const auto &[pid, entry] : table)
        if (entry.name == kEngineName && !entry.zombie && isAncestor(table, application, pid))
            return pid;
    return std::nullopt;
}

// Sends one operation to the engine and returns the reply object if its "ok" is true. Each failure
// sets problem_, also when the caller is merely polling.
std::optional<QJsonObject> DictationHarness::askEngine(const QString &op, const Param::Object &params)
{
    const std::optional<qint64> pid = enginePid();
    if (!pid) {
        fail(QStringLiteral("no engine runs below ravlo"));
        return std::nullopt;
    }
    // The client is given the pid just found, fixed for this one request; a restarted engine is
    // picked up by the next call.
    const DaemonClient client(engineSocket(), [engine = qint32(*pid)] { return std::optional<qint32>(engine); });
    const auto request = RequestEnvelope::build(op, params);
    if (!request) {
        fail(request.error());
        return std::nullopt;
    }
    const auto reply = client.roundTrip(request.value(), 10.0);
    if (!reply) {
        fail(QStringLiteral("\"%1\" to the engine failed: %2").arg(op, reply.error().errorDescription()));
        return std::nullopt;
    }
    // A reply that is not a JSON object becomes an empty object here, lacks "ok" and is reported
    // as refused with its raw text.
    const QJsonObject object = QJsonDocument::fromJson(reply.value()).object();
    if (!object.value(QLatin1String("ok")).toBool()) {
        fail(QStringLiteral("the engine refused \"%1\": %2").arg(op, QString::fromUtf8(reply.value()).trimmed()));
        return std::nullopt;
    }
    return object;
}

// Pass the old engine's pid after killEngine() to wait for its successor, or nullopt to accept the
// engine that runs now. Polls until "status" answers with ready true; on timeout the message
// includes the problem of the last try.
std::optional<qint64> DictationHarness::waitForEngine(std::optional<qint64> previous)
{
    std::optional<qint64> ready;
    waitUntil(
        [&] {
            const std::optional<qint64> pid = enginePid();
            // With nullopt as `previous` the comparison is false for any pid found, so no engine
            // is passed over.
            if (!pid || pid == previous)
                return false;
            const std::optional<QJsonObject> status = askEngine(QStringLiteral("status"));
            if (status && status->value(QLatin1String("ready")).toBool())
                ready = pid;
            return ready.has_value();
        },
        kStartTimeout);
    if (ready)
        problem_.clear(); // the failed tries while it was starting are no problem
    else
        fail(QStringLiteral("no %1engine below ravlo answered \"status\" with ready within %2 s (last: %3)")
                 .arg(previous ? QStringLiteral("new ") : QString())
                 .arg(kStartTimeout.count())
                 .arg(problem_));
    return ready;
}

// Returns once the process has stopped running, even if the application has not collected it yet.
// The pid read here can then serve as `previous` for waitForEngine(), so callers should fetch it
// with enginePid() first.
bool DictationHarness::killEngine()
{
    const std::optional<qint64> pid = enginePid();
    if (!pid)
        return fail(QStringLiteral("no engine runs below ravlo"));
    if (::kill(pid_t(*pid), SIGKILL) != 0)
        return fail(QStringLiteral("cannot kill the engine (pid %1)").arg(*pid));
    return waitUntil([&] { return processGone(*pid); }) ||
           fail(QStringLiteral("the engine (pid %1) survived SIGKILL").arg(*pid));
}

// SIGSTOP cannot be caught. The stopped engine keeps its pid and is no zombie, so enginePid()
// still finds it although it answers nothing, and killEngine() can still end it.
bool DictationHarness::freezeEngine()
{
    const std::optional<qint64> pid = enginePid();
    if (!pid)
        return fail(QStringLiteral("no engine runs below ravlo"));
    return ::kill(pid_t(*pid), SIGSTOP) == 0 || fail(QStringLiteral("cannot stop the engine (pid %1)").arg(*pid));
}

// --- the preferences and the environment of the next start, and later copies ---

// A later copy of the application and what it printed. One that still runs when the harness
// ends is stopped as the application is: SIGTERM, then SIGKILL.
struct DictationHarness::Copy {
    // The output handler holds a plain pointer to this object, so it must keep its address;
    // copies_ therefore stores owning pointers, which stay valid when the vector grows.
    QProcess process;
    QString output;

    // Runs before the members are destroyed, so output that arrives during the wait still finds
    // `output` alive.
    ~Copy()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!waitUntil([this] { return process.state() == QProcess::NotRunning; }, 10s)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// Writes straight into the preferences file. With the onboarded option set, launchApplication
// writes PreferenceKey::onboarded as true on each start, so a different value for that key does
// not last.
bool DictationHarness::writePreference(const QString &key, const QJsonValue &value)
{
    if (!folder_.isValid())
        return fail(QStringLiteral("no temporary folder"));
    return Preferences(preferencesFile()).setValue(key, value) ||
           fail(QStringLiteral("cannot write %1 into %2").arg(key, preferencesFile()));
}

// Queues a change for later launches and leaves running processes alone. nullopt removes the
// variable, whereas an empty string sets it to empty.
void DictationHarness::changeEnvironment(const QString &name, const std::optional<QString> &value)
{
    environmentChanges_.emplace_back(name, value);
}

void DictationHarness::applyEnvironmentChanges(QProcessEnvironment &environment)
{
    // Applied in the order they were queued, so a later change to the same name wins. The list is
    // kept and applies again on the next start.
    for (const auto &[name, value] : environmentChanges_) {
        if (value)
            environment.insert(name, *value);
        else
            environment.remove(name);
    }
    // Copies reuse this environment, which gives them the same data folder as the application;
    // changes queued after the launch do not reach them.
    lastEnvironment_ = environment;
}

// Tests for negative numbers before the cast to an unsigned type, where -1 would become a huge
// index.
DictationHarness::Copy *DictationHarness::copy(int number) const
{
    return number >= 0 && std::size_t(number) < copies_.size() ? copies_[std::size_t(number)].get() : nullptr;
}

// Returns the copy's number, its position in copies_, for use with waitForCopyExit(), copyPid()
// and copyOutput().
std::optional<int> DictationHarness::launchCopy(const QStringList &arguments)
{
    if (!lastEnvironment_) {
        fail(QStringLiteral("a later copy needs the application started before it"));
        return std::nullopt;
    }
    // Stays local until the process has started, so a copy that fails to start is destroyed here
    // and uses up no number.
    auto made = std::make_unique<Copy>();
    Copy *later = made.get();
    later->process.setProcessEnvironment(*lastEnvironment_);
    later->process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&later->process, &QProcess::readyRead, &later->process,
                     [later] { later->output += QString::fromUtf8(later->process.readAll()); });
    const QString program = tools_.bundleFolder + QStringLiteral("/ravlo");
    later->process.start(program, arguments);
    if (!later->process.waitForStarted(10000)) {
        fail(QStringLiteral("another copy of %1 did not start: %2").arg(program, later->process.errorString()));
        return std::nullopt;
    }
    copies_.push_back(std::move(made));
    return int(copies_.size() - 1);
}

// Returns the exit code whatever its value, so a non-zero code is an answer for the caller to
// judge; a crash or a timeout gives nullopt. After a timeout the copy keeps running.
std::optional<int> DictationHarness::waitForCopyExit(int number, std::chrono::seconds timeout)
{
    Copy *later = copy(number);
    if (!later) {
        fail(QStringLiteral("there is no copy %1").arg(number));
        return std::nullopt;
    }
    if (!waitUntil([later] { return later->process.state() == QProcess::NotRunning; }, timeout)) {
        fail(QStringLiteral("copy %1 still runs %2 s later").arg(number).arg(timeout.count()));
        return std::nullopt;
    }
    // Collects what the readyRead handler has not taken yet. readAll() empties the buffer, so
    // nothing is added twice.
    later->output += QString::fromUtf8(later->process.readAll());
    if (later->process.exitStatus() != QProcess::NormalExit) {
        fail(QStringLiteral("copy %1 crashed (signal %2)").arg(number).arg(later->process.exitCode()));
        return std::nullopt;
    }
    return later->process.exitCode();
}

// 0 for an unknown number and for a copy that has ended.
qint64 DictationHarness::copyPid(int number) const
{
    const Copy *later = copy(number);
    return later ? later->process.processId() : 0;
}

QString DictationHarness::copyOutput(int number) const
{
    const Copy *later = copy(number);
    return later ? later->output : QString();
}

// --- A dictation in steps ---

bool DictationHarness::openUserInput()
{
    // Lets the trigger be used without the text target, which otherwise opens the keyboard in
    // startTarget(); an existing connection is kept.
    if (!keyboard_) {
        keyboard_ = std::make_unique<OtherXProgram>();
        if (!keyboard_->isOpen())
            return fail(QStringLiteral("cannot open the X display for the key presses"));
    }
    return true;
}

// On success the key stays down until releaseTrigger() is called; on failure pressUntilRecording()
// has already let it go.
bool DictationHarness::holdTrigger()
{
    if (!application_ || application_->state() == QProcess::NotRunning || !keyboard_)
        return fail(QStringLiteral("ravlo and the user's keyboard must be there before the trigger is held"));
    return pressUntilRecording();
}

// As play(), without waiting: half a second of sound queued on the server.
bool DictationHarness::startSpeaking(const SpokenSentence &sentence)
{
    if (!keyboard_)
        return fail(QStringLiteral("the trigger is not held"));
    speech_ = std::make_unique<QProcess>();
    speech_->start(QStringLiteral("paplay"),
                   {QStringLiteral("--device=") + qEnvironmentVariable("RAVLO_TEST_SINK", QStringLiteral("vsink")),
                    QStringLiteral("--latency-msec=500"), sentence.wavFile});
    // Waits for the player to start, not to finish; speaking() and releaseTrigger() follow it from
    // there.
    return speech_->waitForStarted(int(std::chrono::milliseconds(kToolTimeout).count())) ||
           fail(QStringLiteral("paplay did not start: %1").arg(speech_->errorString()));
}

bool DictationHarness::speaking() const
{
    return speech_ && speech_->state() != QProcess::NotRunning;
}

// Waits for the player to end before the key goes up, so the sentence is not cut off. The key is
// released on each path, also when the player failed or nothing was played.
bool DictationHarness::releaseTrigger()
{
    bool played = true;
    if (speech_) {
        if (!waitUntil([this] { return !speaking(); }, kToolTimeout)) {
            speech_->kill();
            speech_->waitForFinished();
            played = fail(QStringLiteral("paplay did not finish within %1 s").arg(kToolTimeout.count()));
        } else if (speech_->exitStatus() != QProcess::NormalExit || speech_->exitCode() != 0) {
            played =
                fail(QStringLiteral("paplay failed: %1").arg(QString::fromLocal8Bit(speech_->readAllStandardError())));
        }
        // Forgets this player, so a later release without speech is not judged by its exit code.
        speech_.reset();
    }
    if (keyboard_)
        keyboard_->key(kRightCtrl, false);
    return played;
}

bool DictationHarness::speakAndRelease(const SpokenSentence &sentence)
{
    const bool started = startSpeaking(sentence);
    // releaseTrigger() stands first in the && so that the key comes up even if the player did not
    // start. `started` is still needed, since a process that failed to start can look like a
    // normal end with code 0.
    return releaseTrigger() && started;
}

int DictationHarness::insertedMarks() const
{
    return DictationLogFile::read(dictationLog()).count(QStringLiteral("inserted="));
}

// `before` is the value of insertedMarks() taken before the trigger was held: with 3 then, the
// wait ends when a fourth mark is logged. The end of the application stops the wait too and is
// reported first.
bool DictationHarness::waitForInsertion(int before)
{
    if (!application_)
        return fail(QStringLiteral("ravlo was not launched"));
    const bool logged = waitUntil(
        [&] { return insertedMarks() > before || application_->state() == QProcess::NotRunning; }, kDictationTimeout);
    if (application_->state() == QProcess::NotRunning)
        return fail(QStringLiteral("ravlo ended during the dictation (exit %1)").arg(application_->exitCode()));
    return logged || fail(QStringLiteral("the dictation log shows no new \"inserted=\" mark %1 s after the release")
                              .arg(kDictationTimeout.count()));
}

// --- A program of the caller's choice as the target ---

bool DictationHarness::startProgram(const QString &program, const QStringList &arguments, ProgramReady ready)
{
    if (!folder_.isValid())
        return fail(QStringLiteral("no temporary folder"));
    if (!openUserInput())
        return false;
    if (!frontApp_)
        frontApp_ = std::make_unique<X11FrontApp>();
    if (!accessibility_)
        accessibility_ = std::make_unique<AtspiAccessibility>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = folder_.filePath(QStringLiteral("program-home"));
    // Gives the program an empty home of its own below the temporary folder, so the user's
    // settings do not shape the test. Programs started later by the same harness share it.
    const std::pair<const char *, const char *> folders[] = {{"HOME", ""},
                                                             {"XDG_CONFIG_HOME", "/.config"},
                                                             {"XDG_DATA_HOME", "/.local/share"},
                                                             {"XDG_STATE_HOME", "/.local/state"},
                                                             {"XDG_CACHE_HOME", "/.cache"}};
    for (const auto &[name, below] : folders) {
        const QString path = home + QString::fromLatin1(below);
        if (!QDir().mkpath(path))
            return fail(QStringLiteral("cannot make %1").arg(path));
        environment.insert(QString::fromLatin1(name), path);
    }
    // Qt and GTK programs are put on X11, where the synthetic keys and the front-window check
    // work, and Qt is told to keep its accessibility support on.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));

    program_ = std::make_unique<QProcess>();
    program_->setProcessEnvironment(environment);
    program_->setStandardOutputFile(QProcess::nullDevice());
    program_->setStandardErrorFile(folder_.filePath(QStringLiteral("program-stderr.txt")));
    program_->start(program, arguments);
    if (!program_->waitForStarted(10000))
        return fail(QStringLiteral("%1 did not start: %2").arg(program, program_->errorString()));
    // The front window must belong to this very process; a launcher that hands over to another
    // process and stays running is not recognised and runs into the timeout.
    const qint64 pid = program_->processId();
    const bool seen = waitUntil(
        [&] {
            // Returns true just to stop waiting once the program has ended; the state check after
            // the wait turns that into a failure.
            if (program_->state() == QProcess::NotRunning)
                return true;
            const std::optional<FrontApplication> front = frontApp_->current();
            if (!front || front->pid != pid)
                return false;
            targetIdentifier_ = front->identifier;
            targetName_ = front->name;
            // Being in front is enough in this mode; otherwise the focused element must also be
            // editable, so that dictated text has somewhere to go.
            if (ready == ProgramReady::inFront)
                return true;
            const AccessibleElement element = accessibility_->focusedElement(pid);
            if (!element)
                return false;
            const auto description = accessibility_->describe(element);
            return description.ok() && description->focused && description->editable;
        },
        kStartTimeout);
    if (program_->state() == QProcess::NotRunning)
        return fail(QStringLiteral("%1 ended (exit %2) before it was ready").arg(program).arg(program_->exitCode()));
    return seen ||
           fail(QStringLiteral("%1 was not seen in front%2 within %3 s")
                    .arg(program, ready == ProgramReady::textFieldFocused ? QStringLiteral(" with a text field focused")
                                                                          : QString())
                    .arg(kStartTimeout.count()));
}

// Reads the focused element of the program from startProgram(), not of the text target. nullopt
// means it could not be read, while an empty string is an empty field; problem_ is left unchanged.
std::optional<QString> DictationHarness::focusedText()
{
    // Enough for the whole text of many dictations; a longer text is not read at all.
    constexpr qint64 kMostOffsets = 1'000'000;
    if (!program_ || !accessibility_)
        return std::nullopt;
    const AccessibleElement element = accessibility_->focusedElement(program_->processId());
    if (!element)
        return std::nullopt;
    const auto text = accessibility_->wholeText(element, kMostOffsets);
    if (!text.ok())
        return std::nullopt;
    return text->text;
}

// Builds a path and creates nothing, so the file need not exist.
QString DictationHarness::folderPath(const QString &name) const
{
    return folder_.filePath(name);
}

} // namespace ravlo::testing
