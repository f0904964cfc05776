#pragma once

#include <core/state/Permissions.h>

#include <QString>
#include <QWidget>

#include <optional>

namespace ravlo {
class AppState;
struct EngineStatus;
} // namespace ravlo

namespace ravlo::ui {
class AuraOrb;
class Keycap;
} // namespace ravlo::ui

namespace ravlo::settings {

// The foot of the sidebar: whether dictation is ready. A row, 10 apart, padded 10 beside and 8
// above and below: a still orb of 14 in a 20 × 20 frame (calm when ready, attention otherwise,
// drawn at time 0 and never animated), "Ready" or "Needs a look" (caption strong, second ink),
// flexible room and, only when ready, the trigger's key on a surface key cap.
//
// It follows the state's status, grants and settings. `state` must outlive it. GUI thread only.
class ReadinessFooter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideInset = 10;
    static constexpr int kVerticalInset = 8;
    static constexpr int kSpacing = 10;
    static constexpr int kOrbFrame = 20;
    static constexpr double kOrbSize = 14;

    explicit ReadinessFooter(const AppState &state, QWidget *parent = nullptr);

    // Ready: the engine has answered and says it is ready, and both the microphone and the
    // accessibility bus are granted.
    static bool isReady(const std::optional<EngineStatus> &status, const Permissions &permissions);

    bool ready() const { return ready_; }
    // "Ready" or "Needs a look".
    QString text() const;
    ui::AuraOrb &orb() const { return *orb_; }
    ui::Keycap &keycap() const { return *keycap_; }
    // Where the text is drawn.
    QRectF textRect() const;

    static QFont font();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();
    void place();

    const AppState &state_;
    ui::AuraOrb *orb_;
    ui::Keycap *keycap_;
    bool ready_ = false;
};

} // namespace ravlo::settings
