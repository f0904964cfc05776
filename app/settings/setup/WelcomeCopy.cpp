/*
 * Puts together the sentence that explains a dictation from the trigger's action, key name and
 * mode.
 */
#include "WelcomeCopy.h"

namespace ravlo::settings::WelcomeCopy {

QString howTo(const Trigger &trigger)
{
    const QString key = trigger.key();
    QString ending;
    // The ending must follow "and " and come before a full stop. A new mode needs its own case, or
    // the ending stays empty.
    switch (trigger.mode) {
    case Trigger::Mode::hold:
        ending = QStringLiteral("let go");
        break;
    case Trigger::Mode::doubleTap:
        ending = QStringLiteral("tap ") + key + QStringLiteral(" again");
        break;
    case Trigger::Mode::toggle:
        ending = QStringLiteral("press ") + key + QStringLiteral(" again");
        break;
    }
    QString sentence = trigger.action() + QStringLiteral(", speak as you would to a friend, and ") + ending +
                       QStringLiteral(". Your words appear where your cursor is.");
    // Only a held key needs this hint: the other two modes already let the user speak without
    // holding it.
    if (trigger.mode == Trigger::Mode::hold)
        sentence += QStringLiteral(" Double-tap ") + key + QStringLiteral(" to keep talking hands-free.");
    return sentence;
}

} // namespace ravlo::settings::WelcomeCopy
