#include "SchemeRegistration.h"

#include "base/Log.h"
#include "settings/panes/general/LoginItem.h"

#include "tasks/Tasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <optional>

namespace ravlo {

namespace {

constexpr QByteArrayView kMainGroup = "[Desktop Entry]";
constexpr QByteArrayView kDefaultsGroup = "[Default Applications]";
// The packaged entry (resources/ravlo.desktop), compiled in.
const QString kPackagedEntry = QStringLiteral(":/ravlo/ravlo.desktop");

// An XDG folder variable's value when it is an absolute path, else `fallback`.
QString folderFrom(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? value : fallback;
}

// The key and value of a "key=value" line, trimmed; none for other lines.
std::optional<std::pair<QByteArray, QByteArray>> keyValue(const QByteArray &line)
{
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0 || line.startsWith('#'))
        return std::nullopt;
    return std::pair{line.left(equals).trimmed(), line.mid(equals + 1).trimmed()};
}

std::optional<QByteArray> readFile(const QString &path, QStringList &problems)
{
    QFile file(path);
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly)) {
        problems.append(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return file.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes, QStringList &problems)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        problems.append(QStringLiteral("cannot create the folder %1").arg(folder));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        problems.append(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// The start of an Exec value that runs `executable` with the arguments after it. The path is
// quoted as one argument, its '%' doubled. GLib, though, looks for the program named by the
// first argument before it expands "%%", and refuses an entry whose program it cannot find: a
// path with '%' is therefore handed to /bin/sh as its $0 ("exec "$0" "$@""), which both GLib and
// the readers that follow the desktop-entry rules to the letter start as written.
QByteArray commandFor(const QString &executable)
{
    const QByteArray program = settings::LoginItem::execValue(executable).toUtf8();
    if (!executable.contains(u'%'))
        return program;
    return "/bin/sh -c " + settings::LoginItem::execValue(QStringLiteral("exec \"$0\" \"$@\"")).toUtf8() + ' ' +
           program;
}

// Whether the first line of `text` ends in CR LF.
bool endsLinesWithCrLf(const QByteArray &text)
{
    const qsizetype lineFeed = text.indexOf('\n');
    return lineFeed > 0 && text[lineFeed - 1] == '\r';
}

// Whether any desktop entry below the "applications" folders of `folders` declares the scheme.
bool anyEntryDeclaresScheme(const SchemeRegistration::Folders &folders)
{
    QStringList roots{folders.dataHome};
    roots += folders.dataDirs;
    for (const QString &root : roots) {
        QDirIterator entries(root + QStringLiteral("/applications"), {QStringLiteral("*.desktop")}, QDir::Files,
                             QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (entries.hasNext()) {
            QFile file(entries.next());
            if (file.open(QIODevice::ReadOnly) && SchemeRegistration::declaresScheme(file.readAll()))
                return true;
        }
    }
    return false;
}

} // namespace

SchemeRegistration::Folders SchemeRegistration::currentFolders()
{
    const QString home = QDir::homePath();
    Folders folders;
    folders.dataHome = folderFrom("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    folders.configHome = folderFrom("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    for (const QString &dir : qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders.dataDirs.append(dir);
    }
    if (folders.dataDirs.isEmpty())
        folders.dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    return folders;
}

SchemeRegistration::Outcome SchemeRegistration::registerIn(const Folders &folders, const QString &executable)
{
    Outcome outcome;
    if (!anyEntryDeclaresScheme(folders)) {
        const QByteArray entry = entryFor(executable);
        if (entry.isEmpty())
            outcome.problems.append(QStringLiteral("the packaged desktop entry is missing from the build"));
        else
            outcome.wroteEntry =
                writeFile(folders.dataHome + QStringLiteral("/applications/") + QLatin1String(kEntryName), entry,
                          outcome.problems);
    }
    const QString mimeapps = folders.configHome + QStringLiteral("/mimeapps.list");
    if (const std::optional<QByteArray> old = readFile(mimeapps, outcome.problems)) {
        const QByteArray updated = withDefault(*old);
        if (updated != *old)
            outcome.wroteDefault = writeFile(mimeapps, updated, outcome.problems);
    }
    return outcome;
}

QFuture<SchemeRegistration::Outcome> SchemeRegistration::start()
{
    const QFuture<Outcome> work =
        detached(Pool::work, [folders = currentFolders(), executable = QCoreApplication::applicationFilePath()] {
            const Outcome outcome = registerIn(folders, executable);
            // Logging is safe from any thread.
            if (outcome.wroteEntry)
                qCInfo(Log::app).noquote() << "wrote the desktop entry that opens ravlo: addresses in"
                                           << folders.dataHome + QStringLiteral("/applications");
            if (outcome.wroteDefault)
                qCInfo(Log::app).noquote() << "made RAVLO the default for ravlo: addresses in"
                                           << folders.configHome + QStringLiteral("/mimeapps.list");
            for (const QString &problem : outcome.problems)
                qCWarning(Log::app).noquote() << "the browser sign-in cannot come back to RAVLO:" << problem;
            return outcome;
        });
    return work;
}

bool SchemeRegistration::declaresScheme(const QByteArray &text)
{
    bool inMainGroup = false;
    bool declares = false;
    bool hidden = false;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == kMainGroup;
            continue;
        }
        const auto pair = keyValue(line);
        if (!inMainGroup || !pair)
            continue;
        if (pair->first == "MimeType") {
            declares = false;
            for (const QByteArray &type : pair->second.split(';'))
                declares = declares || type.trimmed() == kMimeType;
        } else if (pair->first == "Hidden")
            hidden = pair->second == "true";
    }
    // A hidden entry counts as deleted.
    return declares && !hidden;
}

QByteArray SchemeRegistration::withDefault(const QByteArray &mimeapps)
{
    // Lines that are added end as the file's first line does (CRLF or LF).
    const QByteArray lineEnd = endsLinesWithCrLf(mimeapps) ? QByteArray("\r") : QByteArray();
    QList<QByteArray> lines = mimeapps.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line feed
    // The default goes after the last line holding something in the first such group.
    std::optional<qsizetype> insertAt;
    bool inDefaults = false;
    bool inFirstDefaults = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.startsWith('[')) {
            inDefaults = line == kDefaultsGroup;
            inFirstDefaults = inDefaults && !insertAt;
            if (inFirstDefaults)
                insertAt = i + 1;
            continue;
        }
        if (!inDefaults)
            continue;
        if (const auto pair = keyValue(line); pair && pair->first == kMimeType)
            return mimeapps;
        if (inFirstDefaults && !line.isEmpty())
            insertAt = i + 1;
    }
    // A last line without its line feed gets the file's line end with it.
    if (!lines.isEmpty() && !mimeapps.endsWith('\n') && !lines.last().endsWith('\r'))
        lines.last() += lineEnd;
    const QByteArray entry = QByteArray(kMimeType) + '=' + kEntryName + lineEnd;
    if (insertAt) {
        lines.insert(*insertAt, entry);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(lineEnd);
        lines.append(kDefaultsGroup.toByteArray() + lineEnd);
        lines.append(entry);
    }
    return lines.join('\n') + '\n';
}

QByteArray SchemeRegistration::entryFor(const QString &executable)
{
    QFile packaged(kPackagedEntry);
    if (!packaged.open(QIODevice::ReadOnly))
        return {};
    const QByteArray program = commandFor(executable);
    QList<QByteArray> lines = packaged.readAll().split('\n');
    for (QByteArray &line : lines) {
        if (line == "Exec=ravlo" || line.startsWith("Exec=ravlo "))
            line = "Exec=" + program + line.mid(10);
    }
    return lines.join('\n');
}

} // namespace ravlo
