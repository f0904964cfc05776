#pragma once

#include <ui/tokens/AuraMood.h>

#include <QWidget>

#include <optional>

namespace ravlo::ui {

class AuraLayers;
class AuraTicker;

// The aura field: the mood's nine colours on a softly drifting 3 × 3 mesh (AuraMesh) filling
// the widget, optionally dusted with the grain at opacity 0.08. Its time is t = frozenAt, or
// the interface clock's wall time in seconds since 1 January 2001; the mesh moves with
// τ = t × speed and swings wider with energy. A new mood cross-fades from the old picture over
// 1.2 s (Motion::drift); a mood set before the field is first drawn shows at once.
//
// It redraws at most frameRate times a second, on a timer of the interface clock that runs only
// while it animates: never while frozen, while reduce motion is on, while hidden, or while its
// LiveWhileVisible says the window cannot be seen (see AuraTicker). While paused it keeps the
// picture of the moment it stopped until it is drawn again.
//
// The picture is rendered at an eighth of the widget's size and scaled up smoothly: the mesh has
// no finer detail, and the frame then costs a few hundred microseconds.
class AuraField : public QWidget {
    Q_OBJECT
public:
    static constexpr double kGrainOpacity = 0.08;

    explicit AuraField(QWidget *parent = nullptr);
    ~AuraField() override;

    AuraMood mood() const;
    void setMood(AuraMood mood);
    double energy() const { return energy_; }
    void setEnergy(double energy);
    double speed() const { return speed_; }
    void setSpeed(double speed);
    bool grain() const { return grain_; }
    void setGrain(bool grain);
    std::optional<double> frozenAt() const { return frozenAt_; }
    void setFrozenAt(std::optional<double> seconds);
    double frameRate() const;
    // Frames a second while animating; greater than 0 (anything else is taken as 1).
    void setFrameRate(double framesPerSecond);

    // Whether its frame timer runs now, and how many frames it has fired (tests, benchmarks).
    bool isAnimating() const;
    long long frameCount() const;

    // The size of the image the field renders for `area` (in device pixels).
    static QSize pictureSize(QSizeF area);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AuraLayers *layers_;
    AuraTicker *ticker_;
    double energy_ = 0;
    double speed_ = 1;
    bool grain_ = false;
    std::optional<double> frozenAt_;
    bool drawn_ = false; // a picture has been painted (a new mood then cross-fades)
};

} // namespace ravlo::ui
