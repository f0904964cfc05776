// The install-location check: RAVLO_VERIFYING_BUILD, the locations that pass and fail, and
// symbolic links, resolved, on temporary folders.

#include "main/InstallLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace ravlo {
namespace {

using InstallLocation::Verdict;

// The location and the variable's value are both passed to check() as plain strings, so the rows
// need neither a real mount nor a change to the process environment.
TEST(InstallLocationTest, PassesOnlyOutsideMountedImagesAndRemovableMedia)
{
    const QString home = QDir::homePath();
    struct Case {
        const char *verifying; // RAVLO_VERIFYING_BUILD, null for unset
        QString bundle;
        Verdict verdict;
        const char *reason; // when it does not pass
    };
    // The near misses fix how strict the matching is. "/mediaplayer/ravlo" passes although it
    // begins with the letters of "/media", and "/srv/media/u/x" passes because "media" is not at
    // the root. Only the exact value "1" lets a failing location through: "true", "1 " with its
    // trailing space and the empty value leave the verdict as it is. An empty bundle path counts
    // as installed.
    const std::vector<Case> cases{
        {nullptr, QStringLiteral("/tmp/.mount_x"), Verdict::translocated, "translocated"},
        {nullptr, QStringLiteral("/tmp/.mount_ravloQ2xv/usr/lib/ravlo"), Verdict::translocated, "translocated"},
        {nullptr, QStringLiteral("/media/u/x"), Verdict::wrongLocation, "wrong_location"},
        {nullptr, QStringLiteral("/run/media/u/x"), Verdict::wrongLocation, "wrong_location"},
        {nullptr, QStringLiteral("/usr/lib/ravlo"), Verdict::installed, nullptr},
        {nullptr, home + QStringLiteral("/apps/ravlo"), Verdict::installed, nullptr},
        {nullptr, QStringLiteral("/tmp/ravlo"), Verdict::installed, nullptr},
        {nullptr, QStringLiteral("/mediaplayer/ravlo"), Verdict::installed, nullptr},
        {nullptr, QStringLiteral("/srv/media/u/x"), Verdict::installed, nullptr},
        {nullptr, QString(), Verdict::installed, nullptr},
        {"1", QStringLiteral("/media/u/x"), Verdict::installed, nullptr},
        {"1", QStringLiteral("/tmp/.mount_x"), Verdict::installed, nullptr},
        {"true", QStringLiteral("/media/u/x"), Verdict::wrongLocation, "wrong_location"},
        {"1 ", QStringLiteral("/tmp/.mount_x"), Verdict::translocated, "translocated"},
        {"", QStringLiteral("/run/media/u/x"), Verdict::wrongLocation, "wrong_location"},
        {"0", QStringLiteral("/usr/lib/ravlo"), Verdict::installed, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.bundle + QStringLiteral(" with RAVLO_VERIFYING_BUILD=") +
                      (c.verifying ? QLatin1String(c.verifying) : QLatin1String("(unset)")))
                         .toStdString());
        // A null pointer becomes an empty QString, so the unset variable and the "" row give
        // check() the same kind of input.
        EXPECT_EQ(InstallLocation::check(c.verifying ? QString::fromLatin1(c.verifying) : QString(), c.bundle),
                  c.verdict);
        // reason() takes the path alone and knows nothing of the variable, so it is asked only in
        // the rows that fail.
        if (c.reason) {
            EXPECT_EQ(InstallLocation::reason(c.bundle).toStdString(), c.reason);
        }
    }
}

// A folder reached through links is judged where it really is: a link into /media, one out of
// it, a relative link, a link to a link, a loop, and a path that does not exist.
TEST(InstallLocationTest, ResolvesSymbolicLinks)
{
    const QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    // The temporary folder may itself be reached through a link. Without its canonical path, the
    // expected paths built from root would differ from the resolved ones.
    const QString root = QDir(temporary.path()).canonicalPath();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("real/lib/ravlo")));
    // The target is stored as written, so a relative one is read from the folder that holds the
    // link, and it need not exist.
    const auto link = [&](const QString &target, const QString &name) {
        ASSERT_TRUE(QFile::link(target, root + u'/' + name)) << name.toStdString();
    };
    link(QStringLiteral("/media/u/stick"), QStringLiteral("stick"));
    link(root + QStringLiteral("/real"), QStringLiteral("absolute"));
    link(QStringLiteral("real/lib"), QStringLiteral("relative"));
    link(QStringLiteral("stick"), QStringLiteral("chain"));
    link(QStringLiteral("loop"), QStringLiteral("loop"));

    struct Case {
        QString path;
        QString resolved;
        Verdict verdict;
    };
    // Links are followed before ".." is applied: "/stick/../real" goes to /media/u/stick, up to
    // /media/u, then to /media/u/real. Tidying the text first would give root's own "real" and a
    // pass. The loop comes back unchanged.
    const std::vector<Case> cases{
        {root + QStringLiteral("/stick/lib/ravlo"), QStringLiteral("/media/u/stick/lib/ravlo"), Verdict::wrongLocation},
        {root + QStringLiteral("/chain/ravlo"), QStringLiteral("/media/u/stick/ravlo"), Verdict::wrongLocation},
        {root + QStringLiteral("/absolute/lib/ravlo"), root + QStringLiteral("/real/lib/ravlo"), Verdict::installed},
        {root + QStringLiteral("/relative/ravlo"), root + QStringLiteral("/real/lib/ravlo"), Verdict::installed},
        {root + QStringLiteral("/real/lib/../lib/./ravlo/"), root + QStringLiteral("/real/lib/ravlo"),
         Verdict::installed},
        {root + QStringLiteral("/stick/../real"), QStringLiteral("/media/u/real"), Verdict::wrongLocation},
        {root + QStringLiteral("/loop/ravlo"), root + QStringLiteral("/loop/ravlo"), Verdict::installed},
        {QStringLiteral("/"), QStringLiteral("/"), Verdict::installed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString resolved = InstallLocation::resolved(c.path);
        EXPECT_EQ(resolved, c.resolved);
        // The empty first argument stands for the unset variable, so the resolved path alone
        // decides.
        EXPECT_EQ(InstallLocation::check(QString(), resolved), c.verdict);
    }
}

// This test program runs from the build tree, which passes; with the variable set to "1" too.
TEST(InstallLocationTest, TheRunningProgramPasses)
{
    qunsetenv("RAVLO_VERIFYING_BUILD");
    EXPECT_EQ(InstallLocation::current(), Verdict::installed);
    // An empty path passes check() too, so the verdict alone would not show that a path was found.
    EXPECT_FALSE(InstallLocation::bundlePath().isEmpty());
    qputenv("RAVLO_VERIFYING_BUILD", "1");
    EXPECT_EQ(InstallLocation::current(), Verdict::installed);
    // The environment belongs to the whole process, so a value left here would reach later tests.
    qunsetenv("RAVLO_VERIFYING_BUILD");
}

} // namespace
} // namespace ravlo
