#pragma once

#include "StyledButton.h"

#include <QFont>

namespace ravlo::ui {

// A button that is only its label: the text-like styles (LinkButton, TextButton). The button's
// text() is drawn verbatim (plain text, no mnemonic) in 13-point semibold, with no inset, at the
// label's own size; the hit area is that rectangle. There is no scale on press.
class LabelButton : public StyledButton {
    Q_OBJECT
public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    LabelButton(const QString &text, QWidget *parent);

    QFont labelFont() const;
    // The text as it fits the frame (elided at the end when narrower than the label).
    QString fittedText() const;
};

} // namespace ravlo::ui
