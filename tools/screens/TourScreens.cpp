// The welcome tour: its window's content for the default trigger (right Ctrl held), for a key
// combination (Ctrl+Alt+D, toggled) and for the longest kind of combination (four modifiers and
// a key, held: its row is cut evenly at the window's sides), its entrance over; and the key
// demonstration on its own, keys down with the orb lit and keys up with the orb dimmed. The tour
// is dark in both looks.
#include "Screens.h"

#include <settings/tour/KeyDemo.h>
#include <settings/tour/TourView.h>

namespace {

using ravlo::Trigger;
using ravlo::screens::Shot;
using ravlo::screens::Stage;
using ravlo::settings::KeyDemo;
using ravlo::settings::TourView;

// Shown off the screen, so that the entrances and the press script run on the stage's clock.
// Animations begin at the end of a step of the clock, so the first step is a short one.
template <typename View> std::unique_ptr<QWidget> shown(std::unique_ptr<View> view, Stage &stage, double seconds)
{
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(view->sizeHint());
    view->show();
    stage.advance(0.05);
    for (double left = seconds; left > 0; left -= 0.5)
        stage.advance(std::min(left, 0.5));
    return view;
}

} // namespace

RAVLO_SCREENS(tourScreens)
{
    using ravlo::KeyModifiers;
    const Trigger longest{Trigger::Keys{2, KeyModifiers{KeyModifiers::control, KeyModifiers::option,
                                                        KeyModifiers::shift, KeyModifiers::command}},
                          Trigger::Mode::hold};
    // 1.25 s in: the hold script's first step (keys down, orb lit); the toggle script's second
    // (keys up, orb lit).
    for (const auto &[state, trigger] :
         {std::pair{"default", Trigger::fnHold}, std::pair{"combination", Trigger::controlOptionD},
          std::pair{"longest", longest}}) {
        book.add(
            Shot{QStringLiteral("tour"), QString::fromLatin1(state),
                 [trigger = trigger](Stage &stage) { return shown(std::make_unique<TourView>(trigger), stage, 1.2); },
                 true, 0});
    }
    // The hold script: down and lit until 1.8 s, then up and dim until 2.9 s.
    for (const auto &[state, seconds] : {std::pair{"down", 1.0}, std::pair{"up", 2.6}}) {
        book.add(QStringLiteral("tour-keydemo"), QString::fromLatin1(state), [seconds = seconds](Stage &stage) {
            return shown(std::make_unique<KeyDemo>(Trigger::fnHold), stage, seconds);
        });
    }
}
