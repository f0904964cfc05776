/*
 * Turns an application's name or entry id into an icon through the index of desktop entries.
 * icon() answers from the cache if it can; otherwise lookUp() picks an entry and iconOf() loads
 * its icon from the theme or from a file. The cache and the index share one process-wide state,
 * which resetForTesting() replaces as a whole.
 */
#include "AppIcons.h"

#include "DesktopEntries.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPixmap>

namespace ravlo::ui {
namespace {

// An icon file named by an absolute Icon= path is read only up to this size.
constexpr qint64 kMaxIconFileBytes = 4 * 1024 * 1024;

struct Lookups {
    QHash<QString, QIcon> cache;
    // Empty until the first lookup needs it, which tells "not read yet" from "read, and no entries
    // found".
    std::optional<DesktopEntries> entries;
};

Lookups &lookups()
{
    static Lookups state;
    return state;
}

const DesktopEntries &entries()
{
    Lookups &state = lookups();
    if (!state.entries)
        state.entries = DesktopEntries::read(DesktopEntries::applicationFolders());
    return *state.entries;
}

// Absent text passes. The test is for substrings, so "a..b" is refused as well as "a/b".
bool safe(const std::optional<QString> &text)
{
    return !text || (!text->contains(QLatin1Char('/')) && !text->contains(QLatin1String("..")));
}

QIcon iconFromFile(const QString &path)
{
    const QFileInfo file(path);
    // The size is checked before decoding, so an oversized file is never loaded.
    if (!file.isFile() || file.size() > kMaxIconFileBytes)
        return QIcon();
    const QImage image(path);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QIcon iconOf(const DesktopEntries::Entry &entry)
{
    if (entry.icon.startsWith(QLatin1Char('/')))
        return iconFromFile(entry.icon);
    // A relative path is no theme name.
    if (entry.icon.isEmpty() || entry.icon.contains(QLatin1Char('/')))
        return QIcon();
    return QIcon::fromTheme(entry.icon);
}

QIcon lookUp(const std::optional<QString> &name, const std::optional<QString> &entryId)
{
    if (entryId && !entryId->isEmpty()) {
        // A known id settles the search even if its icon turns out null; the name is tried only
        // for an absent, empty or unknown id.
        if (const DesktopEntries::Entry *entry = entries().byId(*entryId))
            return iconOf(*entry);
    }
    if (name && !name->isEmpty()) {
        if (const DesktopEntries::Entry *entry = entries().byName(*name))
            return iconOf(*entry);
    }
    return QIcon();
}

} // namespace

QIcon AppIcons::icon(const std::optional<QString> &name, const std::optional<QString> &entryId)
{
    // The separator keeps id "ab" with name "c" apart from id "a" with name "bc". Absent and empty
    // text may share a key because lookUp() treats them alike.
    const QString key = entryId.value_or(QString()) + QLatin1Char('|') + name.value_or(QString());
    QHash<QString, QIcon> &cache = lookups().cache;
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    const QIcon icon = safe(name) && safe(entryId) ? lookUp(name, entryId) : QIcon();
    cache.insert(key, icon);
    return icon;
}

void AppIcons::resetForTesting()
{
    lookups() = Lookups();
}

} // namespace ravlo::ui
