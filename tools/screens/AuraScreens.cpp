// The aura: the field of every mood frozen at 0 s and at 5 s (with grain), half way through a
// change of mood, and the orb of every mood at level 0 and 0.8, at 38 points and at 120.
#include "Screens.h"

#include <ui/widgets/aura/AuraField.h>
#include <ui/widgets/aura/AuraOrb.h>

namespace {

using namespace ravlo::ui;

std::unique_ptr<QWidget> frozenField(AuraMood mood, double seconds)
{
    auto field = std::make_unique<AuraField>();
    field->resize(360, 200);
    field->setMood(mood);
    field->setEnergy(0.5);
    field->setSpeed(1.0);
    field->setGrain(true);
    field->setFrozenAt(seconds);
    return field;
}

// The orb on a stage with room for its halo (which reaches past the orb's own frame).
std::unique_ptr<QWidget> frozenOrb(AuraMood mood, double size, double level)
{
    auto stage = std::make_unique<QWidget>();
    const int side = int(size * 3.4);
    stage->resize(side, side);
    auto *orb = new AuraOrb(stage.get());
    orb->setMood(mood);
    orb->setOrbSize(size);
    orb->setLevel(level);
    orb->setFrozenAt(3.0);
    orb->resize(orb->sizeHint());
    orb->move((side - orb->width()) / 2, (side - orb->height()) / 2);
    return stage;
}

RAVLO_SCREENS(auraScreens)
{
    for (const AuraMood mood : kAllAuraMoods) {
        const QString name = QString::fromLatin1(auraMoodName(mood));
        for (const int seconds : {0, 5})
            book.add(QStringLiteral("aura"), QStringLiteral("field-%1-%2s").arg(name).arg(seconds),
                     [mood, seconds](ravlo::screens::Stage &) { return frozenField(mood, seconds); });
    }
    book.add(QStringLiteral("aura"), QStringLiteral("field-calm-to-learned-half"), [](ravlo::screens::Stage &stage) {
        auto field = frozenField(AuraMood::Calm, 5.0);
        field->grab(); // drawn once in calm, so that the new mood fades in
        static_cast<AuraField *>(field.get())->setMood(AuraMood::Learned);
        stage.advance(0.6);
        return field;
    });
    for (const AuraMood mood : kAllAuraMoods) {
        const QString name = QString::fromLatin1(auraMoodName(mood));
        for (const double size : {38.0, 120.0}) {
            const QString view = size < 100 ? QStringLiteral("orb") : QStringLiteral("orb120");
            book.add(QStringLiteral("aura"), QStringLiteral("%1-%2-level0").arg(view, name),
                     [mood, size](ravlo::screens::Stage &) { return frozenOrb(mood, size, 0.0); });
            book.add(QStringLiteral("aura"), QStringLiteral("%1-%2-level08").arg(view, name),
                     [mood, size](ravlo::screens::Stage &) { return frozenOrb(mood, size, 0.8); });
        }
    }
}

} // namespace
