/*
 * Joins signals of one component to calls on another, so that neither has to know the other. The
 * lambdas hold their target by reference and run for as long as the connection stands.
 */
#include "Wiring.h"

#include "base/Telemetry.h"
#include "core/dictation/Vocabulary.h"
#include "shell/toast/LearnedToastController.h"

#include "engine/supervisor/DaemonSupervisor.h"

namespace ravlo {

void wireToast(shell::LearnedToastController &toast, Vocabulary &vocabulary)
{
    // The vocabulary is the context object, so the connection goes when it does and the lambda
    // never outlives its reference.
    QObject::connect(&toast, &shell::LearnedToastController::undoRequested, &vocabulary,
                     [&vocabulary](const QString &heard, const QString &meant) { vocabulary.unlearn(heard, meant); });
}

void wireAnalytics(DaemonSupervisor &supervisor, Telemetry &telemetry)
{
    // Both kinds of report pass their properties through numberProperties() before the client gets
    // them.
    QObject::connect(&supervisor, &DaemonSupervisor::analyticsReport, &supervisor,
                     [&telemetry](const QString &event, const QString &kind, const QVariantMap &properties) {
                         telemetry.report(event, kind, numberProperties(properties));
                     });
    QObject::connect(&supervisor, &DaemonSupervisor::analyticsCapture, &supervisor,
                     [&telemetry](const QString &event, const QVariantMap &properties) {
                         telemetry.capture(event, numberProperties(properties));
                     });
}

} // namespace ravlo
