// The Commands pane at the main window's page size (736 × 660): at rest, and with the pointer
// over the "RV clear" card, which has risen.
#include "Screens.h"

#include <shell/panes/commands/CommandCard.h>
#include <shell/panes/commands/CommandsView.h>

namespace {

using ravlo::screens::Shot;
using ravlo::screens::Stage;
using ravlo::shell::CommandsView;

constexpr QSize kPage{736, 660};

std::unique_ptr<CommandsView> commands(Stage &stage)
{
    auto view = std::make_unique<CommandsView>();
    view->resize(kPage.width(), std::max(kPage.height(), view->heightForWidth(kPage.width())));
    view->show();
    stage.advance(1); // the sections' entrances end
    return view;
}

} // namespace

RAVLO_SCREENS(commandsScreens)
{
    book.add(Shot{QStringLiteral("commands"), QStringLiteral("rest"),
                  [](Stage &stage) -> std::unique_ptr<QWidget> { return commands(stage); }});
    book.add(Shot{QStringLiteral("commands"), QStringLiteral("hover"), [](Stage &stage) -> std::unique_ptr<QWidget> {
                      auto view = commands(stage);
                      stage.hover(view->cards().back());
                      return view;
                  }});
}
