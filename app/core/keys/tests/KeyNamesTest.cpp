/*
 * Turns key codes into display names and checks the order of sources: a fixed table first, then
 * the installed layout's character in capitals, then "Key" with the number. The layout is one
 * pointer shared by the whole process, so a test that sets one has to clear it or destroy the
 * layout before the next test runs. The last test checks what GlobeKey answers on Linux.
 */
#include "core/keys/KeyNames.h"
#include "core/keys/GlobeKey.h"
#include "keys/fake/FakeKeys.h"

#include <gtest/gtest.h>

#include <memory>

using ravlo::FakeKeys;
namespace KeyNames = ravlo::KeyNames;

namespace {

// A keyboard layout installed for one test and removed after it.
class KeyNamesTest : public ::testing::Test {
protected:
    void SetUp() override { KeyNames::setLayout(&keys); }
    // TearDown runs before the fixture's members are destroyed, so the layout is withdrawn while
    // keys still exists.
    void TearDown() override { KeyNames::setLayout(nullptr); }

    FakeKeys keys;
};

} // namespace

TEST_F(KeyNamesTest, FixedNamesComeBeforeTheLayout)
{
    // A layout that names every key otherwise: the fixed names must win.
    for (const quint16 code : {0, 2, 9, 10, 25, 42, 49, 53, 96, 117, 123})
        keys.setLayoutName(code, "Q");
    struct Case {
        quint16 code;
        const char *name;
    };
    const std::vector<Case> cases{
        {0, "A"},    {2, "D"},       {9, "V"},     {25, "9"},        {42, "\\"},         {50, "`"},
        {41, ";"},   {39, "'"},      {43, ","},    {49, "Space"},    {36, "Return"},     {48, "Tab"},
        {53, "Esc"}, {51, "Delete"}, {117, "⌦"},   {123, "←"},       {124, "→"},         {126, "↑"},
        {125, "↓"},  {115, "Home"},  {119, "End"}, {116, "Page Up"}, {121, "Page Down"}, {76, "Enter"},
        {122, "F1"}, {96, "F5"},     {111, "F12"}, {64, "F17"},      {90, "F20"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(KeyNames::name(c.code).toStdString(), c.name);
    }
}

TEST_F(KeyNamesTest, OtherKeysAreNamedByTheLayoutInCapitals)
{
    keys.setLayoutName(10, "§");
    keys.setLayoutName(93, "¥");
    keys.setLayoutName(94, "ü");
    keys.setLayoutName(95, ""); // the layout gives the key no character
    EXPECT_EQ(KeyNames::name(10).toStdString(), "§");
    EXPECT_EQ(KeyNames::name(93).toStdString(), "¥");
    // The layout supplies a lower-case ü; the capital comes from name().
    EXPECT_EQ(KeyNames::name(94).toStdString(), "Ü");
    // An empty layout name (95) and a name that was not set (102) both end in the number.
    EXPECT_EQ(KeyNames::name(95).toStdString(), "Key 95");
    EXPECT_EQ(KeyNames::name(102).toStdString(), "Key 102");
    EXPECT_EQ(KeyNames::name(65535).toStdString(), "Key 65535");
}

TEST(KeyNames, WithoutALayoutOrOnceItIsGone)
{
    EXPECT_EQ(KeyNames::name(10).toStdString(), "Key 10");
    auto keys = std::make_unique<FakeKeys>();
    keys->setLayoutName(10, "<");
    KeyNames::setLayout(keys.get());
    EXPECT_EQ(KeyNames::name(10).toStdString(), "<");
    // Destroying the layout without calling setLayout(nullptr) must be enough: name() then falls
    // back to the number instead of using a dangling pointer.
    keys.reset();
    EXPECT_EQ(KeyNames::name(10).toStdString(), "Key 10");
    EXPECT_EQ(KeyNames::name(0).toStdString(), "A");
}

TEST(KeyNames, FunctionKeysAreF1ToF20)
{
    // Collects each code from 0 to 127 that name() calls F1 to F20, so functionKeys() has to agree
    // with the names. The literal set below keeps both from drifting together.
    QSet<quint16> named;
    for (int n = 1; n <= 20; ++n) {
        for (quint16 code = 0; code < 128; ++code) {
            if (KeyNames::name(code) == QStringLiteral("F%1").arg(n))
                named.insert(code);
        }
    }
    EXPECT_EQ(KeyNames::functionKeys(), named);
    EXPECT_EQ(KeyNames::functionKeys(), (QSet<quint16>{122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                       103, 111, 105, 107, 113, 106, 64, 79,  80,  90}));
}

TEST(GlobeKey, FnDoesNothingElseOnLinux)
{
    EXPECT_EQ(ravlo::GlobeKey::use(), ravlo::GlobeKey::Use::nothing);
    // Pins the enumerator's number, so reordering Use fails here.
    EXPECT_EQ(static_cast<int>(ravlo::GlobeKey::Use::dictation), 3);
}
