/*
 * Finds a pane by its lower-cased title, after trying the short name "words", which is no title.
 */
#include "JourneyPanes.h"

namespace ravlo::journeys {

std::optional<Pane> journeyPaneNamed(const QString &name)
{
    if (name == QLatin1String("words"))
        return Pane::words;
    for (const Pane pane : kAllPanes) {
        if (paneTitle(pane).toLower() == name)
            return pane;
    }
    return std::nullopt;
}

} // namespace ravlo::journeys
