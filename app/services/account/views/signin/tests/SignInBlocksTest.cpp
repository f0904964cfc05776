/*
 * Checks the sign-in form's small painted widgets by rendering them to images and comparing
 * sampled pixels with expected colours, and by counting the clicks that get through. Each test
 * sizes its widget with place() before it renders or points at it, since the sample points derive
 * from the widget's size. The hover checks send the pointer in and call advance() so that the
 * brightening has settled before a pixel is read.
 */
#include <services/account/views/signin/Brightness.h>
#include <services/account/views/signin/GoogleMark.h>
#include <services/account/views/signin/Promise.h>
#include <services/account/views/signin/ProviderButton.h>

#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>
#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>

#include <QFileInfo>

namespace ravlo::account {
namespace {

using ui::testing::looksLike;

class SignInBlocksTest : public ui::testing::UiTest {
protected:
    // Does the work of a host's layout: a widget whose height depends on its width gets the height
    // for that width, others the height of their size hint.
    static void place(QWidget &widget, int width = 320)
    {
        widget.resize(width, widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height());
    }
    // A point of the capsule's fill, clear of the mark and the title.
    static QPoint fillPoint(const ProviderButton &button) { return {30, button.height() / 2}; }
};

TEST_F(SignInBlocksTest, ABusyProviderButtonIgnoresClicksIsDimmedAndDoesNotBrighten)
{
    ProviderButton button(Provider::apple, true);
    place(button);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });

    ui::testing::pointerEnter(button);
    advance(1);
    ui::testing::click(button);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button.brightness(), 0);
    const QColor busy = render(button).pixelColor(fillPoint(button));
    // The expected fill is black at the busy opacity, so dimming shows as alpha in the rendered
    // image and not as a lighter grey.
    EXPECT_TRUE(looksLike(busy, QColor(0, 0, 0, int(std::lround(255 * ProviderButton::kBusyOpacity)))));

    // Idle again under the resting pointer: brightened at once, and clicks go through.
    button.setBusy(false);
    // No advance() comes before this check, so the brightening must jump rather than animate.
    // Black raised by 0.12 gives 0.12 × 255 = 30.6, hence the 31 below.
    EXPECT_DOUBLE_EQ(button.brightness(), 0.12);
    EXPECT_TRUE(looksLike(render(button).pixelColor(fillPoint(button)), QColor(31, 31, 31)));
    ui::testing::click(button);
    EXPECT_EQ(clicks, 1);

    // Busy is its own flag: clearing it leaves a button its host disabled disabled.
    button.setEnabled(false);
    button.setBusy(true);
    button.setBusy(false);
    ui::testing::click(button);
    EXPECT_EQ(clicks, 1);
}

// Apple's button in each appearance, read again at each paint: its fill, its title's colour and
// the fill under the pointer once the spring has settled. Google's follows the tokens.
TEST_F(SignInBlocksTest, ProviderButtonColoursFollowTheAppearance)
{
    struct Row {
        Provider provider;
        bool dark;
        QColor fill, title, hovered;
    };
    const QColor well = ui::Palette::well.resolve(false), wellNight = ui::Palette::well.resolve(true);
    // Apple's day fill rises from 0 to 31 under the pointer, while its night fill, already white,
    // falls from 255 to 242.
    const Row rows[] = {
        {Provider::apple, false, QColor(0, 0, 0), QColor(255, 255, 255), QColor(31, 31, 31)},
        {Provider::apple, true, QColor(255, 255, 255), QColor(0, 0, 0), QColor(242, 242, 242)},
        {Provider::google, false, well, ui::Palette::ink.resolve(false), brightened(well, 0.04)},
        {Provider::google, true, wellNight, ui::Palette::ink.resolve(true), brightened(wellNight, 0.04)},
    };
    // The same two buttons serve the day and the night rows, so a colour kept from construction
    // would fail at night.
    ProviderButton apple(Provider::apple, false), google(Provider::google, false);
    for (ProviderButton *button : {&apple, &google})
        place(*button);
    for (const Row &row : rows) {
        ui::ThemeMode::setSystemDark(row.dark);
        ProviderButton &button = row.provider == Provider::apple ? apple : google;
        SCOPED_TRACE(button.text().toStdString() + (row.dark ? " in night" : " in day"));
        const QImage resting = render(button);
        EXPECT_TRUE(looksLike(resting.pixelColor(fillPoint(button)), row.fill));
        // At a width of 320 this covers x from 160 to 289 and y from 12 to 35. The pixel farthest
        // from the fill is taken because the edges of letters blend into the fill.
        const QRect titleArea(button.width() / 2, 12, button.width() / 2 - 30, 24);
        EXPECT_TRUE(looksLike(ui::testing::farthestFrom(resting, titleArea, row.fill), row.title, 8));

        ui::testing::pointerEnter(button);
        advance(1);
        EXPECT_TRUE(looksLike(render(button).pixelColor(fillPoint(button)), row.hovered));
        // The button returns to rest before a later row reuses it; otherwise that row's resting
        // image would show a hovered fill.
        ui::testing::pointerLeave(button);
        advance(1);
        EXPECT_EQ(button.brightness(), 0);
    }
}

TEST_F(SignInBlocksTest, WithoutItsPictureGooglesMarkIsABlueBoldLetterAndTheButtonStillWorks)
{
    // The letter stands in for a missing picture, so the test stops here if the picture exists.
    ASSERT_FALSE(QFileInfo::exists(GoogleMark::picturePath()));
    ProviderButton button(Provider::google, false);
    place(button);
    GoogleMark *mark = button.googleMark();
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->showsPicture());
    EXPECT_EQ(mark->accessibleName(), QStringLiteral("Google"));
    EXPECT_EQ(mark->size(), QSize(17, 17));
    EXPECT_TRUE(button.rect().contains(mark->geometry()));

    const QImage drawn = render(button);
    const QColor letter = ui::testing::farthestFrom(drawn, mark->geometry(), ui::Palette::well.resolve(false));
    EXPECT_TRUE(looksLike(letter, QColor(66, 133, 244), 6)); // sRGB 0.259, 0.522, 0.957

    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    ui::testing::click(button, mark->geometry().center());
    EXPECT_EQ(clicks, 1);
}

TEST_F(SignInBlocksTest, ALongPromiseWrapsBesideItsBadgeWhichStaysCentred)
{
    Promise promise(QStringLiteral("mic.slash.fill"),
                    QStringLiteral("Your voice never leaves this device, and neither does anything you say to it"));
    place(promise, 180);
    EXPECT_GT(promise.height(), 2 * Promise::kBadgeSize);
    // Dividing by 2.0 keeps the half pixel: a height of 67 puts the centre at 33.5.
    EXPECT_EQ(promise.badge().center().y(), promise.height() / 2.0);
    EXPECT_EQ(promise.badge().size(), QSizeF(22, 22));
    EXPECT_EQ(promise.text(), QStringLiteral("Your voice never leaves this device, and neither does anything you "
                                             "say to it"));
}

} // namespace
} // namespace ravlo::account
