#include "LoginItem.h"

#include <base/Edition.h>
#include <base/Log.h>
#include <base/Paths.h>

#include <tasks/SerialWork.h>
#include <tasks/Tasks.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ravlo::settings::LoginItem {
namespace {

std::optional<bool> known;

// Reads and changes of the entry, in the order asked.
SerialWork &entryWork()
{
    static SerialWork work(Pool::work);
    return work;
}

// What a change did: the state read back afterwards, and what went wrong.
struct Outcome {
    bool enabled = false;
    std::optional<QString> failure;
};

QString escapedInQuotes(const QString &program)
{
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

QString escapedAsString(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else
            escaped += c;
    }
    return escaped;
}

std::optional<QString> writeEntry(const QString &path, const QString &program)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create the folder %1").arg(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    file.write(entryText(program));
    // commit() flushes the temporary file to disk and renames it over the old entry; after a
    // failure the old entry, if any, is left as it was.
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

std::optional<QString> removeEntry(const QString &path)
{
    const QFileInfo entry(path);
    if (!entry.exists() && !entry.isSymLink())
        return std::nullopt;
    QFile file(path);
    if (!file.remove())
        return QStringLiteral("cannot remove %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

} // namespace

QString entryPath()
{
    // The preferences folder is <config home>/Corvanel: its parent is the config home, worked out
    // by the same XDG rules.
    return QFileInfo(Paths::configFolder()).absolutePath() + QStringLiteral("/autostart/ravlo.desktop");
}

QFuture<bool> current()
{
    const QFuture<bool> read = entryWork().run([path = entryPath()] { return isEnabledAt(path); });
    return continueOn(read, QCoreApplication::instance(), [](bool enabled) {
        known = enabled;
        return enabled;
    });
}

QFuture<bool> set(bool enabled)
{
    const QFuture<Outcome> change =
        entryWork().run([path = entryPath(), program = QCoreApplication::applicationFilePath(), enabled] {
            Outcome outcome;
            outcome.failure = setAt(path, enabled, program);
            outcome.enabled = isEnabledAt(path);
            return outcome;
        });
    // Logged and remembered on the GUI thread, where the answer is taken.
    return continueOn(change, QCoreApplication::instance(), [](const Outcome &outcome) {
        if (outcome.failure)
            qCWarning(Log::app).noquote() << QStringLiteral("RAVLO: login item change failed: ") + *outcome.failure;
        known = outcome.enabled;
        return outcome.enabled;
    });
}

std::optional<bool> lastKnown()
{
    return known;
}

void setLastKnown(std::optional<bool> state)
{
    known = state;
}

bool isEnabledAt(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    return isEnabledIn(file.readAll());
}

bool isEnabledIn(const QByteArray &entry)
{
    bool inMainGroup = false;
    for (const QByteArray &rawLine : entry.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    return true;
}

std::optional<QString> setAt(const QString &path, bool enabled, const QString &program)
{
    return enabled ? writeEntry(path, program) : removeEntry(path);
}

QByteArray entryText(const QString &program)
{
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Terminal=false\n")
                             .arg(Edition::productName(), execValue(program));
    return text.toUtf8();
}

QString execValue(const QString &program)
{
    // The quoting rule of Exec applies to the unescaped string, so the string escapes come last
    // (a literal backslash in the program's path is four backslashes in the file).
    QString quoted = escapedInQuotes(program);
    quoted.replace(u'%', QStringLiteral("%%"));
    return escapedAsString(quoted);
}

} // namespace ravlo::settings::LoginItem
