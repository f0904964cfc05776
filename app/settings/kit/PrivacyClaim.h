#pragma once

#include <ui/tokens/ColorPair.h>

#include <QWidget>

namespace ravlo::settings {

// A statement row of the privacy page: a round symbol (13 semibold in the second ink, centred in
// a 32 × 32 well circle; decoration, hidden from accessibility), 14 after it the title (body,
// ink) over the detail (caption, second ink, as many lines as it needs). Padded 18 left and
// right and 12 above and below, at least 50 high. The tone travels with the row for its callers
// and is not drawn.
class PrivacyClaim : public QWidget {
    Q_OBJECT
public:
    PrivacyClaim(const QString &symbol, const QString &title, const QString &detail, ui::ColorPair tone,
                 QWidget *parent = nullptr);

    ui::ColorPair tone() const { return tone_; }

private:
    ui::ColorPair tone_;
};

} // namespace ravlo::settings
