// The main window's content as it stands on its own: the heading of the shown pane on the
// canvas, at the window's first size (980 × 660), for a content pane (title alone) and a
// settings pane (title and subtitle).
#include "Screens.h"

#include <shell/windows/MainPaneHeader.h>
#include <shell/windows/Scenes.h>

namespace {

using ravlo::Pane;
using ravlo::screens::Stage;
using ravlo::shell::MainPaneHeader;
using ravlo::shell::Scenes;

std::unique_ptr<QWidget> mainWindowContent(Pane pane)
{
    auto content = std::make_unique<MainPaneHeader>(pane);
    content->resize(Scenes::kMainWindowSize);
    return content;
}

} // namespace

RAVLO_SCREENS(windowScreens)
{
    for (const auto &[state, pane] : {std::pair{"home", Pane::home}, std::pair{"general", Pane::general}}) {
        book.add(ravlo::screens::Shot{QStringLiteral("mainwindow"), QString::fromLatin1(state),
                                      [pane = pane](Stage &) { return mainWindowContent(pane); }, true, 0});
    }
}
