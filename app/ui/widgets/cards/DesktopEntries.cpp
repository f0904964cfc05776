/*
 * Builds an index of the desktop's applications from their .desktop files and answers lookups by
 * id or name. read() visits the folders in the given order; readFolder() derives ids, skips those
 * already known and passes file contents to parse(). Entries go into a vector in that order, and
 * the hash maps ids to positions in it, so the order of reading decides which entry wins in both
 * byId() and byName().
 */
#include "DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ravlo::ui {
namespace {

constexpr qint64 kMaxEntryBytes = 64 * 1024;
const QString kSuffix = QStringLiteral(".desktop");

// A variable that is set but empty counts as unset.
QString environmentOr(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// An unlisted escape loses its backslash and keeps the character, which is also how a doubled
// backslash becomes one. A lone backslash at the very end is kept.
QString unescaped(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        switch (value[++i].unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        default:
            out += value[i];
        }
    }
    return out;
}

} // namespace

QStringList DesktopEntries::applicationFolders()
{
    const QString home = environmentOr("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    QStringList folders{home + QStringLiteral("/applications")};
    const QString dirs = environmentOr("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    // Empty parts are skipped because each would otherwise become "/applications" at the file
    // system's root.
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders += dir + QStringLiteral("/applications");
    return folders;
}

DesktopEntries DesktopEntries::read(const QStringList &folders)
{
    DesktopEntries entries;
    for (const QString &folder : folders)
        entries.readFolder(folder);
    return entries;
}

void DesktopEntries::readFolder(const QString &folder)
{
    const QDir root(folder);
    QStringList paths;
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths += root.relativeFilePath(it.next());
    // The iterator promises no order, so sorting makes the result repeatable. It also settles
    // clashes within a folder: "a-b.desktop" sorts before "a/b.desktop", and both have the same
    // id.
    paths.sort();
    for (const QString &relative : paths) {
        QString id = relative;
        id.replace(QLatin1Char('/'), QLatin1Char('-'));
        if (ids_.contains(id))
            continue;
        QFile file(root.filePath(relative));
        // A file skipped here leaves no id behind, so a later folder can still supply that entry,
        // unlike the hidden case below.
        if (QFileInfo(file).size() > kMaxEntryBytes || !file.open(QIODevice::ReadOnly))
            continue;
        Parsed parsed = parse(file.read(kMaxEntryBytes));
        if (!parsed.application || parsed.hidden) {
            ids_.insert(id, -1);
            continue;
        }
        parsed.entry.id = id;
        // The id is recorded before the entry is added, while size() is still the index the entry
        // will get.
        ids_.insert(id, size());
        entries_.push_back(std::move(parsed.entry));
    }
}

DesktopEntries::Parsed DesktopEntries::parse(const QByteArray &text)
{
    Parsed parsed;
    bool inGroup = false;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (inGroup)
                break; // the group has ended
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Only the first "=" splits the line, so a value may contain more of them. A localised key
        // such as "Name[de]" matches none of the keys below and is ignored.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inGroup || equals < 0)
            continue;
        const QStringView key = QStringView(line).left(equals).trimmed();
        // Trimming comes before unescaping, so a space written as \s at either end of the value
        // survives.
        const QString value = unescaped(QStringView(line).mid(equals + 1).trimmed());
        // A repeated key overwrites the earlier value. The comparisons are case-sensitive, so
        // "True" does not hide an entry.
        if (key == QLatin1String("Type"))
            parsed.application = value == QLatin1String("Application");
        else if (key == QLatin1String("Name"))
            parsed.entry.name = value;
        else if (key == QLatin1String("StartupWMClass"))
            parsed.entry.wmClass = value;
        else if (key == QLatin1String("Icon"))
            parsed.entry.icon = value;
        else if (key == QLatin1String("Hidden"))
            parsed.hidden = value == QLatin1String("true");
    }
    return parsed;
}

const DesktopEntries::Entry *DesktopEntries::byId(const QString &id) const
{
    // Unknown and hidden ids both give -1 and so null. The pointer returned points into entries_
    // and is valid only while this object lives and its vector is unchanged.
    const qsizetype index = ids_.value(id.endsWith(kSuffix) ? id : id + kSuffix, -1);
    return index < 0 ? nullptr : &entries_[size_t(index)];
}

const DesktopEntries::Entry *DesktopEntries::byName(const QString &name) const
{
    const auto matches = [&name](const QString &value) {
        // Without the test for empty values, an empty name would match the first entry that lacks
        // a StartupWMClass.
        return !value.isEmpty() && value.compare(name, Qt::CaseInsensitive) == 0;
    };
    // Both fields are tested entry by entry, so an earlier entry's window class wins over a later
    // entry's name.
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry &entry) { return matches(entry.name) || matches(entry.wmClass); });
    return found == entries_.end() ? nullptr : &*found;
}

} // namespace ravlo::ui
