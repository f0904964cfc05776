/*
 * Turns each (label, value) choice into a (value, label) segment, in the same order, and passes
 * the list to PillSegments, which does all the drawing and selecting.
 */
#include "PillPicker.h"

namespace ravlo::ui {
namespace {

QList<PillSegment> segmentsOf(const QList<PillChoice> &choices)
{
    QList<PillSegment> segments;
    segments.reserve(choices.size());
    for (const PillChoice &choice : choices)
        segments.append(PillSegment{choice.value, choice.label});
    return segments;
}

} // namespace

PillPicker::PillPicker(const QList<PillChoice> &options, const QString &accessibleName, QWidget *parent)
    : PillSegments(segmentsOf(options), false, parent)
{
    setAccessibleName(accessibleName);
}

} // namespace ravlo::ui
