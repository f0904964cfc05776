/*
 * Checks the two judgements on a bundle side by side: EngineTrust, which looks at owner and mode
 * and asks for the seal only when that decides, and BundleSeal, which compares the whole bundle
 * with its signed manifest. Each table case starts from a freshly built and sealed bundle, changes
 * it, and then compares the verdict, whether the seal was asked, and the problem found. Two
 * further tests check the build's own bundle and the exact text of a manifest.
 */
#include "engine/seal/BundleSeal.h"
#include "engine/seal/EngineTrust.h"

#include "EngineTestSupport.h"
#include "engine/protocol/tests/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace ravlo {
namespace {

// An owner that is neither root nor the current user in the cases that use it, since those run
// only as root.
constexpr uid_t kNobody = 65534;

// What a case's change may work on: the temporary folder, the sealed bundle in it, and the key
// that sealed it, so a case can also seal again.
struct Fixture {
    QString root;
    QString bundle;
    testing::SigningKey key;
};

// The verdict and the problem are expected separately because they can disagree: an engine file
// rewritten by its owner is still "owned", while the seal reports it as changed.
struct VerdictCase {
    const char *name;
    bool needsRoot;                              // chowns files to another user
    std::function<void(const Fixture &)> change; // what happens to the sealed bundle
    QString path;                                // judged, relative to the bundle ("../x" for outside)
    EngineTrust::Verdict verdict;
    bool sealAsked;
    QString problem; // BundleSeal::problemWith, empty when intact
};

// GoogleTest finds this by its name and prints the case's name in messages instead of the struct's
// bytes.
void PrintTo(const VerdictCase &test, std::ostream *out)
{
    *out << test.name;
}

// lchown changes a link itself, not its target. A failed ASSERT here leaves only this helper, so
// the test goes on with the failure recorded.
void chownTo(const QString &path, uid_t owner)
{
    ASSERT_EQ(::lchown(qPrintable(path), owner, owner), 0) << path.toStdString();
}

void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

class BundleVerdictTest : public ::testing::TestWithParam<VerdictCase> {
protected:
    // The order matters: the manifest describes the files present when the tool runs, so the
    // bundle is filled before it is sealed. The size check catches a key that could not be made,
    // since SigningKey::make then returns an empty public key.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        fixture.root = folder.path();
        fixture.bundle = folder.filePath("bundle");
        fixture.key = testing::SigningKey::make(folder.filePath("key.pem"));
        ASSERT_EQ(fixture.key.publicKey.size(), 32);
        ASSERT_TRUE(testing::makeBundle(fixture.bundle));
        ASSERT_EQ(testing::sealBundle(fixture.bundle, fixture.key.privateKeyFile), QString());
    }

    QTemporaryDir folder;
    Fixture fixture;
};

TEST_P(BundleVerdictTest, JudgesTheFileAndChecksTheWholeBundle)
{
    const VerdictCase &test = GetParam();
    // The skip must come before the change, whose chown would fail for an ordinary user.
    if (test.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "files can be given to another user only as root";
    test.change(fixture);

    // A new seal for each case, made after the change, so no answer from an earlier state of the
    // bundle can be kept in it.
    BundleSeal seal(fixture.bundle, fixture.key.publicKey);
    bool asked = false;
    // Cleaning removes the "..": "bundle/../outside.bin" becomes "outside.bin" beside the bundle.
    const QString path = QDir::cleanPath(fixture.bundle + "/" + test.path);
    const EngineTrust::Verdict verdict = EngineTrust::verdict(path, fixture.bundle, [&] {
        asked = true;
        return seal.isIntact();
    });
    EXPECT_EQ(verdict, test.verdict);
    EXPECT_EQ(asked, test.sealAsked);
    // Looks at the whole bundle whatever path was judged, so a stray ".hidden" at the top is
    // reported even though only "engine" got a verdict.
    EXPECT_EQ(BundleSeal::problemWith(fixture.bundle, fixture.key.publicKey), test.problem);
    EXPECT_EQ(seal.isIntact(), test.problem.isEmpty());
}

using Verdict = EngineTrust::Verdict;
const auto unchanged = [](const Fixture &) {};

INSTANTIATE_TEST_SUITE_P(
    Bundles, BundleVerdictTest,
    ::testing::Values(
        VerdictCase{"intact", false, unchanged, "engine", Verdict::owned, false, ""},
        VerdictCase{"intact_program", false, unchanged, "RAVLO Helper", Verdict::owned, false, ""},
        VerdictCase{"foreign_file_inside_an_intact_bundle", true,
                    [](const Fixture &f) { chownTo(f.bundle + "/engine/rv/daemon.txt", kNobody); }, "engine",
                    Verdict::sealed, true, ""},
        VerdictCase{"foreign_program_inside_a_tampered_bundle", true,
                    [](const Fixture &f) {
                        // Both steps are needed: the foreign owner makes the verdict depend on the
                        // seal, and the changed weights break it. The program is refused although
                        // its own bytes are as sealed.
                        chownTo(f.bundle + "/RAVLO Helper", kNobody);
                        append(f.bundle + "/engine/rv/model/weights.bin", "!");
                    },
                    "RAVLO Helper", Verdict::foreignOwner, true, "engine/rv/model/weights.bin was changed"},
        VerdictCase{"foreign_file_outside_the_bundle", true,
                    [](const Fixture &f) {
                        // The seal is intact here but not asked, since it says nothing about a
                        // file outside the bundle.
                        testing::writeFile(f.root + "/outside.bin", "x");
                        chownTo(f.root + "/outside.bin", kNobody);
                    },
                    "../outside.bin", Verdict::foreignOwner, false, ""},
        VerdictCase{"file_writable_by_others_deep_inside", false,
                    [](const Fixture &f) { ::chmod(qPrintable(f.bundle + "/engine/rv/model/weights.bin"), 0646); },
                    "engine", Verdict::writableByOthers, false, ""},
        VerdictCase{"folder_writable_by_the_group", false,
                    [](const Fixture &f) { ::chmod(qPrintable(f.bundle + "/engine/rv"), 0775); }, "engine",
                    Verdict::writableByOthers, false, ""},
        VerdictCase{"link_to_a_file_others_may_write", false,
                    [](const Fixture &f) {
                        // The mode that decides is the target's, 0666, reached through a link
                        // inside the engine folder. The target itself lies outside the bundle, so
                        // the manifest check reports only the added link.
                        testing::writeFile(f.root + "/open.bin", "x");
                        ::chmod(qPrintable(f.root + "/open.bin"), 0666);
                        QFile::link(f.root + "/open.bin", f.bundle + "/engine/rv/open.bin");
                    },
                    "engine", Verdict::writableByOthers, false, "engine/rv/open.bin was added"},
        VerdictCase{"tampered_file", false,
                    [](const Fixture &f) { testing::writeFile(f.bundle + "/engine/rv/daemon.txt", "evil\n"); },
                    "engine", Verdict::owned, false, "engine/rv/daemon.txt was changed"},
        VerdictCase{"file_added", false,
                    [](const Fixture &f) { testing::writeFile(f.bundle + "/engine/rv/extra.txt", ""); }, "engine",
                    Verdict::owned, false, "engine/rv/extra.txt was added"},
        VerdictCase{"hidden_file_added_at_the_top", false,
                    [](const Fixture &f) { testing::writeFile(f.bundle + "/.hidden", ""); }, "engine",
                    Verdict::owned, false, ".hidden was added"},
        VerdictCase{"empty_folder_added", false, [](const Fixture &f) { QDir().mkpath(f.bundle + "/models/new"); },
                    "engine", Verdict::owned, false, "models/new was added"},
        VerdictCase{"file_removed", false,
                    [](const Fixture &f) { QFile::remove(f.bundle + "/engine/rv/model/weights.bin"); }, "engine",
                    Verdict::owned, false, "engine/rv/model/weights.bin was removed"},
        VerdictCase{"bad_signature", false,
                    [](const Fixture &f) {
                        QFile file(f.bundle + "/MANIFEST.sig");
                        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                        QByteArray text = file.readAll();
                        // Picks a character sure to differ from the present one: 'A' becomes 'B',
                        // anything else becomes 'A'. The length stays the same.
                        text[3] = text[3] == 'A' ? 'B' : 'A';
                        // readAll left the position at the end; without going back, the write
                        // would append a second text instead of replacing the first.
                        file.seek(0);
                        file.write(text);
                    },
                    "engine", Verdict::owned, false, "the signature of MANIFEST does not match"},
        VerdictCase{"manifest_rewritten_to_match_a_tampered_file", false,
                    [](const Fixture &f) {
                        // The first signature must be read before sealing again, which replaces
                        // it. Put back afterwards, it stands beside a manifest that matches the
                        // altered file but is not the one it signed.
                        const QByteArray sig = [&] {
                            QFile file(f.bundle + "/MANIFEST.sig");
                            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                        }();
                        testing::writeFile(f.bundle + "/engine/rv/daemon.txt", "evil\n");
                        ASSERT_EQ(testing::sealBundle(f.bundle, f.key.privateKeyFile), QString());
                        testing::writeFile(f.bundle + "/MANIFEST.sig", sig);
                    },
                    "engine", Verdict::owned, false, "the signature of MANIFEST does not match"},
        VerdictCase{"sealed_with_another_key", false,
                    [](const Fixture &f) {
                        // Files, manifest and signature all agree with each other here; only the
                        // public key the test checks against, still the fixture's, tells this seal
                        // from the right one.
                        const auto other = testing::SigningKey::make(f.root + "/other.pem");
                        ASSERT_EQ(testing::sealBundle(f.bundle, other.privateKeyFile), QString());
                    },
                    "engine", Verdict::owned, false, "the signature of MANIFEST does not match"},
        VerdictCase{"signature_missing", false,
                    [](const Fixture &f) { QFile::remove(f.bundle + "/MANIFEST.sig"); }, "engine", Verdict::owned,
                    false, "MANIFEST.sig could not be read"},
        VerdictCase{"missing_file", false, unchanged, "engine/absent", Verdict::unreadable, false, ""}),
    [](const ::testing::TestParamInfo<VerdictCase> &info) { return std::string(info.param.name); });

TEST(BundleSealTest, TheBuildsBundleHoldsTheSealOfTheBuildsKey)
{
    // RAVLO_BUNDLE_DIR is fixed at compile time, so the bundle must have been built and sealed
    // there before this test runs.
    EXPECT_EQ(BundleSeal::problemWith(QStringLiteral(RAVLO_BUNDLE_DIR), BundleSeal::buildPublicKey()), QString());
    EXPECT_TRUE(QFileInfo(QStringLiteral(RAVLO_BUNDLE_DIR "/ravlo")).isExecutable());
}

// Byte order puts "a dir/Z" before "a dir/link", since 'Z' (0x5A) is less than 'l' (0x6C); an
// order that ignores case would swap them.
TEST(BundleManifestTest, DescribesEveryEntryInByteOrder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString bundle = folder.filePath("bundle");
    ASSERT_TRUE(testing::writeFile(bundle + "/b.txt", "abc"));
    ASSERT_TRUE(testing::writeFile(bundle + "/a dir/Z", ""));
    // The link dangles, as there is no "b.txt" in "a dir", so its hash can come only from the
    // target's text and not from a file's content.
    ASSERT_TRUE(QFile::link("b.txt", bundle + "/a dir/link"));
    // A manifest from an earlier sealing must be replaced and must not be listed in the new one.
    ASSERT_TRUE(testing::writeFile(bundle + "/MANIFEST", "old"));
    const auto key = testing::SigningKey::make(folder.filePath("key.pem"));
    ASSERT_EQ(testing::sealBundle(bundle, key.privateKeyFile), QString());

    QFile manifest(bundle + "/MANIFEST");
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    EXPECT_EQ(manifest.readAll(), "RAVLO MANIFEST 1\n"
                                  "d - a dir\n"
                                  "f e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 a dir/Z\n"
                                  // the link's target text, "b.txt"
                                  "l ffa0da5d885fba09d903c782713b6b098c8cf21f56a3a35d9aa920613220d2e1 a dir/link\n"
                                  "f ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad b.txt\n");
    EXPECT_EQ(BundleSeal::problemWith(bundle, key.publicKey), QString());
}

} // namespace
} // namespace ravlo
