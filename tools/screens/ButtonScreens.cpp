// The buttons: every style and the two ready-made buttons, each at rest, under the pointer,
// pressed and disabled, with their destructive, large and height variants.
#include "Screens.h"

#include <ui/tokens/Palette.h>
#include <ui/widgets/buttons/AuroraButton.h>
#include <ui/widgets/buttons/CapsuleButton.h>
#include <ui/widgets/buttons/EmberButton.h>
#include <ui/widgets/buttons/IconButton.h>
#include <ui/widgets/buttons/InkButton.h>
#include <ui/widgets/buttons/LinkButton.h>
#include <ui/widgets/buttons/PrimaryButton.h>
#include <ui/widgets/buttons/TextButton.h>
#include <ui/widgets/buttons/TonalButton.h>

#include <functional>

namespace {

using namespace ravlo::ui;
using ravlo::screens::Stage;

using Maker = std::function<std::unique_ptr<QWidget>()>;

// One row of the table below: the view name the shot is filed under, and a factory rather than a
// widget, because each of the four poses needs a fresh, unposed button.
struct Style {
    const char *view;
    Maker make;
};

// Binds constructor arguments now and builds the button later. The arguments are taken and
// captured by value, so the factory can run any number of times after the table that made it is
// gone. The return type is spelled out so that the lambda yields a QWidget pointer whatever Button
// is.
template <typename Button, typename... Args> Maker button(Args... args)
{
    return [=]() -> std::unique_ptr<QWidget> { return std::make_unique<Button>(args...); };
}

Maker primary(double height)
{
    return [height]() -> std::unique_ptr<QWidget> {
        auto b = std::make_unique<PrimaryButton>(QStringLiteral("Continue"), height);
        // An explicit resize sets Qt::WA_Resized, which makes the shot keep this size instead of
        // the size hint; primary(44) therefore stays 320 by 44.
        b->resize(320, int(height)); // the full width of a 320-point form
        return b;
    };
}

RAVLO_SCREENS(buttonScreens)
{
    const Style styles[] = {
        {"button-ink", button<InkButton>(QStringLiteral("Copy all"), false)},
        {"button-ink-large", button<InkButton>(QStringLiteral("Get started"), true)},
        {"button-tonal", button<TonalButton>(QStringLiteral("Export"), false)},
        {"button-tonal-destructive", button<TonalButton>(QStringLiteral("Delete history"), true)},
        {"button-link", button<LinkButton>(QStringLiteral("Show all"), Palette::ink)},
        {"button-primary-44", primary(44)},
        {"button-primary-36", primary(36)},
        {"button-aurora", button<AuroraButton>(QStringLiteral("Allow microphone"), 46.0)},
        {"button-capsule", button<CapsuleButton>(QStringLiteral("View licence"), Palette::ink, false, 28.0)},
        {"button-capsule-destructive", button<CapsuleButton>(QStringLiteral("Reset"), Palette::ink, true, 28.0)},
        {"button-text", button<TextButton>(QStringLiteral("Cancel"), Palette::ink2)},
        {"button-ember", button<EmberButton>(QStringLiteral("Try it now"), false)},
        {"button-ember-large", button<EmberButton>(QStringLiteral("Start dictating"), true)},
        {"button-icon", button<IconButton>(QStringLiteral("xmark"), QStringLiteral("Remove"), Palette::ink2, 28.0)},
    };
    using Pose = void (*)(Stage &, QWidget *);
    // The lambdas capture nothing, so they convert to plain function pointers, and a pose can work
    // only on the stage and widget it is given.
    const std::pair<const char *, Pose> poses[] = {
        {"rest", [](Stage &, QWidget *) {}},
        {"hovered", [](Stage &stage, QWidget *widget) { stage.hover(widget); }},
        {"pressed", [](Stage &stage, QWidget *widget) { stage.press(widget); }},
        // Under the pointer too: a style that ignores the pointer while disabled shows it here.
        {"disabled",
         [](Stage &stage, QWidget *widget) {
             // Disabling comes before the hover, so the pointer arrives at a button that is
             // already disabled.
             widget->setEnabled(false);
             stage.hover(widget);
         }},
    };
    // Every style is crossed with every pose: 14 styles and 4 poses give 56 shots. The stored
    // lambda copies the factory and the pose, since both tables are local to this function.
    for (const Style &style : styles)
        for (const auto &[state, pose] : poses)
            book.add(QString::fromLatin1(style.view), QString::fromLatin1(state),
                     [make = style.make, pose = pose](Stage &stage) {
                         auto widget = make();
                         // Buttons nobody has sized take their size hint. This happens before the
                         // pose, so that the pointer is placed on a button of its final size.
                         if (!widget->testAttribute(Qt::WA_Resized))
                             widget->resize(widget->sizeHint());
                         pose(stage, widget.get());
                         return widget;
                     });
}

} // namespace
