/*
 * Gives the shared inset divider the measures of a settings card.
 */
#include "RowDivider.h"

namespace ravlo::settings {

RowDivider::RowDivider(QWidget *parent) : ui::InsetDivider(18, 1, 0.5, parent)
{}

} // namespace ravlo::settings
