/*
 * Decides from ownership, write permission and the bundle's seal whether a path and what lies
 * below it may be relied on. verdict() creates a Judge for one walk; judgeTree() and
 * judgeEntries() call each other down the folders, judgeItem() rates single items, and worse()
 * merges the results. The walk stops at the first verdict that fails isTrusted().
 */
#include "EngineTrust.h"

#include "BundleSeal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ravlo {
namespace {

// canonicalFilePath() is empty for a path that does not exist; the absolute path, with links
// unresolved, is used then.
QString cleanResolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical);
}

// One walk: the bundle, the seal callback and its answer once asked.
class Judge {
public:
    Judge(const QString &bundle, const std::function<bool()> &seal) : bundle_(bundle), seal_(seal) {}

    // The verdict of `path` and, for a folder that is no link, of everything below it.
    EngineTrust::Verdict judgeTree(const QString &path)
    {
        struct stat item;
        if (::lstat(QFile::encodeName(path).constData(), &item) != 0)
            return EngineTrust::Verdict::unreadable;
        // A link's own mode is not checked, because Linux reports 0777 for links and each one
        // would fail. The target's mode is checked below through stat().
        EngineTrust::Verdict verdict = judgeItem(path, item, !S_ISLNK(item.st_mode));
        if (!EngineTrust::isTrusted(verdict))
            return verdict;
        if (S_ISLNK(item.st_mode)) {
            struct stat target;
            if (::stat(QFile::encodeName(path).constData(), &target) != 0)
                return EngineTrust::Verdict::unreadable;
            verdict = worse(verdict, judgeItem(path, target, true));
        } else if (S_ISDIR(item.st_mode)) {
            verdict = worse(verdict, judgeEntries(path));
        }
        return verdict;
    }

private:
    EngineTrust::Verdict judgeEntries(const QString &folder)
    {
        const QDir dir(folder);
        if (!dir.isReadable())
            return EngineTrust::Verdict::unreadable;
        // An empty folder keeps this starting value.
        EngineTrust::Verdict verdict = EngineTrust::Verdict::owned;
        const QStringList names =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names) {
            verdict = worse(verdict, judgeTree(dir.filePath(name)));
            if (!EngineTrust::isTrusted(verdict))
                break;
        }
        return verdict;
    }

    EngineTrust::Verdict judgeItem(const QString &path, const struct stat &attributes, bool checkMode)
    {
        // Comes before the owner and the seal, so neither excuses it: mode 0664 is refused even
        // for a file of root, while 0644 goes on.
        if (checkMode && (attributes.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return EngineTrust::Verdict::writableByOthers;
        if (attributes.st_uid == 0 || attributes.st_uid == ::getuid())
            return EngineTrust::Verdict::owned;
        // The path test comes first, so the seal, which may hash the whole bundle, is asked only
        // for foreign-owned items inside it.
        if (EngineTrust::isInside(path, bundle_) && sealHolds())
            return EngineTrust::Verdict::sealed;
        return EngineTrust::Verdict::foreignOwner;
    }

    bool sealHolds()
    {
        // Asked at most once per Judge, however many items need it. An empty callback counts as a
        // seal that does not hold.
        if (!sealAnswer_)
            sealAnswer_ = seal_ && seal_();
        return *sealAnswer_;
    }

    // Of two trusted verdicts `sealed` says more; an untrusted one always wins.
    static EngineTrust::Verdict worse(EngineTrust::Verdict a, EngineTrust::Verdict b)
    {
        if (!EngineTrust::isTrusted(a))
            return a;
        if (!EngineTrust::isTrusted(b) || b == EngineTrust::Verdict::sealed)
            return b;
        return a;
    }

    // References, so a Judge must not outlive the arguments of verdict().
    const QString &bundle_;
    const std::function<bool()> &seal_;
    std::optional<bool> sealAnswer_;
};

} // namespace

EngineTrust::Verdict EngineTrust::verdict(const QString &path, const QString &bundle, const std::function<bool()> &seal)
{
    Judge judge(bundle, seal);
    return judge.judgeTree(path);
}

EngineTrust::Verdict EngineTrust::verdict(const QString &path, const QString &bundle)
{
    return verdict(path, bundle, [] { return BundleSeal::shared().isIntact(); });
}

bool EngineTrust::isInside(const QString &path, const QString &bundle)
{
    // The closing slash keeps /opt/app2 from counting as inside /opt/app. The bundle folder itself
    // is not inside either, since its path lacks the slash.
    QString folder = cleanResolved(bundle);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return cleanResolved(path).startsWith(folder);
}

// The phrases have no subject, so the caller puts the path or a name in front. Owned and sealed
// give an empty string.
QString EngineTrust::reason(Verdict verdict)
{
    switch (verdict) {
    case Verdict::writableByOthers:
        return QStringLiteral("is writable by other users");
    case Verdict::foreignOwner:
        return QStringLiteral("is owned by another user and is not covered by this app's signature");
    case Verdict::unreadable:
        return QStringLiteral("could not be read");
    case Verdict::owned:
    case Verdict::sealed:
        break;
    }
    return QString();
}

// Owned and sealed share one word, so the result does not tell them apart.
QString EngineTrust::analyticsWord(Verdict verdict)
{
    switch (verdict) {
    case Verdict::writableByOthers:
        return QStringLiteral("writable_by_others");
    case Verdict::foreignOwner:
        return QStringLiteral("foreign_owner");
    case Verdict::unreadable:
        return QStringLiteral("unreadable");
    case Verdict::owned:
    case Verdict::sealed:
        break;
    }
    return QStringLiteral("trusted");
}

} // namespace ravlo
