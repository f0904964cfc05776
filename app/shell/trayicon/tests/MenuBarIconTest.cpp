/*
 * Checks how permissions, dictation state and engine status combine into a badge, a tone and a
 * label, and then how that look is painted. The table tests call MenuBarIcon::of() over
 * combinations of the lists below, taking the expected badge and tone of each state from
 * grantedRows(). The image tests feed the same rows through of(), paint the result with image() or
 * icon(), and probe its pixels for colour, ink width and transparency.
 */
#include <shell/trayicon/MenuBarIcon.h>

#include <engine/protocol/EngineStatus.h>
#include <ui/testing/Probes.h>
#include <ui/testing/UiTest.h>

#include <QPixmap>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using ravlo::EngineStatus;
using ravlo::Permissions;
using ravlo::StrellState;
using ravlo::shell::MenuBarIcon;
using ravlo::ui::ColorPair;
namespace Palette = ravlo::ui::Palette;

// Passed to of() as the trigger's action. kReadyLabel contains the same words, so the two must
// change together.
constexpr char kAction[] = "Hold right Ctrl";
const QString kReadyLabel = QStringLiteral("RAVLO ready. Hold right Ctrl to dictate.");

// `status` is what of() receives; `ready` is the reading expected of it. An absent status and one
// that says not ready both count as not ready.
struct Engine {
    const char *name;
    std::optional<EngineStatus> status;
    bool ready;
};

const std::vector<Engine> &engines()
{
    static const std::vector<Engine> list{
        {"absent", std::nullopt, false},
        {"not ready", EngineStatus{.ready = false}, false},
        {"ready", EngineStatus{.ready = true}, true},
    };
    return list;
}

// Every dictation state, the two with a text among them.
const std::vector<StrellState> &states()
{
    // grantedRows() lists the same eight states with their expected looks. A new state belongs in
    // both lists, or one of the two table tests passes without trying it.
    static const std::vector<StrellState> list{
        StrellState::announcing(QStringLiteral("Ready, Hold right Ctrl to dictate")),
        StrellState::error(QStringLiteral("Microphone unavailable")),
        StrellState::idle(),
        StrellState::listening(),
        StrellState::speaking(),
        StrellState::preparing(),
        StrellState::transcribing(),
        StrellState::inserting(),
    };
    return list;
}

// With both permissions: the badge and the tone of each state, when the engine is ready and
// when it is not (absent or not ready).
struct Row {
    // An empty badge string means that no badge is drawn.
    StrellState state;
    const char *badgeReady;
    const char *badgeNotReady;
    ColorPair toneReady;
    ColorPair toneNotReady;
};

const std::vector<Row> &grantedRows()
{
    // Only two states depend on the engine. Idle changes both values: no badge in ink when ready,
    // "xmark" in warning when not. An announcement gains the "xmark" but stays mint. The other six
    // look the same either way.
    static const std::vector<Row> rows{
        {StrellState::announcing(QStringLiteral("Ready, Hold right Ctrl to dictate")), "", "xmark", Palette::mint,
         Palette::mint},
        {StrellState::error(QStringLiteral("Microphone unavailable")), "exclamationmark", "exclamationmark",
         Palette::danger, Palette::danger},
        {StrellState::idle(), "", "xmark", Palette::ink, Palette::warning},
        {StrellState::listening(), "mic.fill", "mic.fill", Palette::ink, Palette::ink},
        {StrellState::speaking(), "mic.fill", "mic.fill", ColorPair(ravlo::ui::Rgb{0xFF6E4A}),
         ColorPair(ravlo::ui::Rgb{0xFF6E4A})},
        {StrellState::preparing(), "clock", "clock", Palette::warning, Palette::warning},
        {StrellState::transcribing(), "ellipsis", "ellipsis", ColorPair(ravlo::ui::Rgb{0x4F8CFF}),
         ColorPair(ravlo::ui::Rgb{0x4F8CFF})},
        {StrellState::inserting(), "checkmark", "checkmark", Palette::ink, Palette::ink},
    };
    return rows;
}

TEST(MenuBarIconTable, WithoutBothPermissionsEveryStateWarnsThatPermissionIsNeeded)
{
    // The first two flags are both required, and the last row shows that the third replaces
    // neither. Four sets of flags, eight states and three engines make 96 combinations, all with
    // one look: a missing permission outranks even an error or a ready engine.
    const Permissions missing[] = {
        {false, false, false},
        {true, false, false}, // the microphone without Accessibility
        {false, true, false},
        {false, false, true},
    };
    for (const Permissions &permissions : missing)
        for (const StrellState &state : states())
            for (const Engine &engine : engines()) {
                SCOPED_TRACE(state.describe().toStdString() + ", engine " + engine.name);
                const MenuBarIcon icon =
                    MenuBarIcon::of(permissions, state, engine.status, QString::fromLatin1(kAction));
                EXPECT_EQ(icon.badge, QStringLiteral("exclamationmark"));
                EXPECT_EQ(icon.tone, Palette::warning);
                EXPECT_EQ(icon.accessibilityLabel, QStringLiteral("RAVLO needs permission"));
            }
}

TEST(MenuBarIconTable, WithBothPermissionsTheStateAndTheEngineChooseBadgeAndToneAndTheEngineTheLabel)
{
    // The third flag is tried both ways and must make no difference once the first two are set.
    for (const Permissions &permissions : {Permissions{true, true, false}, Permissions{true, true, true}})
        for (const Row &row : grantedRows())
            for (const Engine &engine : engines()) {
                SCOPED_TRACE(row.state.describe().toStdString() + ", engine " + engine.name);
                const MenuBarIcon icon =
                    MenuBarIcon::of(permissions, row.state, engine.status, QString::fromLatin1(kAction));
                // The absent and the not-ready engine share one column. Idle with no status, for
                // instance, must give "xmark", warning and "RAVLO starting".
                EXPECT_EQ(icon.badge, QString::fromLatin1(engine.ready ? row.badgeReady : row.badgeNotReady));
                EXPECT_EQ(icon.tone, engine.ready ? row.toneReady : row.toneNotReady);
                // The label ignores the dictation state: even an error reads as ready while the
                // engine is ready.
                EXPECT_EQ(icon.accessibilityLabel, engine.ready ? kReadyLabel : QStringLiteral("RAVLO starting"));
            }
}

TEST(MenuBarIconTable, TheReadyLabelCarriesTheTriggersAction)
{
    // A second action shows that the label is built from the argument: the action goes between
    // "RAVLO ready. " and " to dictate."
    const MenuBarIcon icon = MenuBarIcon::of({true, true, false}, StrellState::listening(), EngineStatus{.ready = true},
                                             QStringLiteral("Press Ctrl+Alt+D"));
    EXPECT_EQ(icon.accessibilityLabel, QStringLiteral("RAVLO ready. Press Ctrl+Alt+D to dictate."));
}

// The painted icon.
class MenuBarIconImage : public ravlo::ui::testing::UiTest {
protected:
    // The bounds of the pixels that carry ink (more than a quarter opaque).
    static QRect inked(const QImage &image)
    {
        // A default QRect is null, and uniting it with a pixel's rectangle gives that rectangle.
        // The first inked pixel therefore starts the bounds, and a picture without ink returns an
        // empty rectangle.
        QRect bounds;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 64)
                    bounds |= QRect(x, y, 1, 1);
        return bounds;
    }
};

TEST_F(MenuBarIconImage, TheMarkIsPaintedInTheToneOfTheLookOnEitherPanel)
{
    // A default look has no badge, so its ink width is the baseline for the comparisons below.
    // Only widths are compared, so one light picture serves both panels.
    const QImage markAlone = MenuBarIcon{}.image(32, 2, false);
    ASSERT_FALSE(inked(markAlone).isEmpty());
    for (const bool dark : {false, true})
        for (const Row &row : grantedRows())
            for (const bool ready : {true, false}) {
                const MenuBarIcon look = MenuBarIcon::of({true, true, false}, row.state, EngineStatus{.ready = ready},
                                                         QString::fromLatin1(kAction));
                SCOPED_TRACE(row.state.describe().toStdString() + (ready ? ", ready" : ", not ready") +
                             (dark ? ", dark panel" : ", light panel"));
                const QImage image = look.image(32, 2, dark);
                // 32 logical pixels at ratio 2 make 64 device pixels a side.
                ASSERT_EQ(image.size(), QSize(64, 64));
                // The most opaque pixel lies inside a stroke of the mark: the tone itself.
                EXPECT_TRUE(ravlo::ui::testing::looksLike(ravlo::ui::testing::strongest(image, image.rect()),
                                                          look.tone.resolve(dark)));
                // A badge widens the ink beyond the mark's own.
                if (look.badge.isEmpty())
                    EXPECT_EQ(inked(image).width(), inked(markAlone).width());
                else
                    EXPECT_GT(inked(image).width(), inked(markAlone).width() + 6);
            }
}

TEST_F(MenuBarIconImage, ThePrimaryToneIsTheDarkInkOnALightPanelAndTheLightInkOnADarkOne)
{
    const MenuBarIcon idle = MenuBarIcon::of({true, true, false}, StrellState::idle(), EngineStatus{.ready = true},
                                             QString::fromLatin1(kAction));
    const auto strongest = [](const QImage &image) { return ravlo::ui::testing::strongest(image, image.rect()); };
    // The expected inks are written as numbers, not resolved through Palette, so a change to the
    // palette's ink shows up here.
    EXPECT_TRUE(ravlo::ui::testing::looksLike(strongest(idle.image(32, 2, false)), QColor(0x18, 0x18, 0x1B)));
    EXPECT_TRUE(ravlo::ui::testing::looksLike(strongest(idle.image(32, 2, true)), QColor(0xF4, 0xF4, 0xF5)));
}

TEST_F(MenuBarIconImage, TheIconHoldsEveryTraySizeAtBothRatiosOnATransparentGround)
{
    // Speaking carries a badge, so the comparison covers the mark and the badge together.
    const MenuBarIcon look = MenuBarIcon::of({true, true, false}, StrellState::speaking(), EngineStatus{.ready = true},
                                             QString::fromLatin1(kAction));
    const QIcon icon = look.icon(false);
    for (const int side : MenuBarIcon::kSides)
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(std::to_string(side) + " at " + std::to_string(ratio));
            const QImage painted = look.image(side, ratio, false);
            // The pixmap may convert to an image of another pixel format, so it is brought to the
            // painted image's format before the two are compared.
            const QImage given = icon.pixmap(QSize(side, side), ratio).toImage().convertToFormat(painted.format());
            // The icon's own picture for that size, not another size scaled.
            EXPECT_EQ(given.size(), painted.size());
            EXPECT_EQ(given, painted);
            // Two opposite corners must be fully transparent, so no background is painted behind
            // the mark.
            for (const QPoint corner : {QPoint(0, 0), QPoint(painted.width() - 1, painted.height() - 1)})
                EXPECT_EQ(painted.pixelColor(corner).alpha(), 0);
            EXPECT_FALSE(inked(painted).isEmpty());
        }
    // A side or a ratio of zero leaves no pixels to paint, and the answer is a null image.
    EXPECT_TRUE(look.image(0, 2, false).isNull());
    EXPECT_TRUE(look.image(16, 0, false).isNull());
}

} // namespace
