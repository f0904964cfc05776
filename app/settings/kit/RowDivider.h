#pragma once

#include <ui/widgets/surfaces/InsetDivider.h>

namespace ravlo::settings {

// The hairline between two rows of a card: half a point high, from 18 in on the leading side
// (where the row texts start) to the card's trailing edge. The widget is one pixel high.
class RowDivider : public ui::InsetDivider {
    Q_OBJECT
public:
    explicit RowDivider(QWidget *parent = nullptr);
};

} // namespace ravlo::settings
