#pragma once

#include <ui/tokens/AuraMood.h>

#include <QImage>
#include <QObject>

#include <vector>

namespace ravlo::ui {

class MotionValue;

// The moods an aura picture shows and how much of each: one mood at rest, and while a change of
// mood is under way, the old picture cross-fading into the new one over Motion::drift() (1.2 s,
// eased in and out). A change in the middle of a cross-fade fades everything shown at that
// moment into the newest mood, so the picture never jumps.
class AuraLayers : public QObject {
    Q_OBJECT
public:
    explicit AuraLayers(AuraMood mood, QObject *parent = nullptr);

    // The newest mood (the one the picture ends on).
    AuraMood mood() const { return mood_; }
    // Starts the cross-fade to `mood`, or shows it at once when `fade` is false (nothing has
    // been drawn yet to fade from); the same mood again changes nothing.
    void setMood(AuraMood mood, bool fade = true);
    bool isFading() const;

    // The mesh picture (AuraMesh) at `tau` and `energy` in `pixels`: the moods shown, each
    // weighted by its share of the cross-fade, blended pixel by pixel.
    QImage picture(QSize pixels, double tau, double energy) const;

signals:
    // The blend moved on (every frame of a cross-fade): the picture needs drawing again.
    void changed();

private:
    struct Share {
        AuraMood mood;
        double weight; // of the picture when the current fade started
    };
    // What each mood weighs now: the fading ones scaled down by the progress, the newest up.
    std::vector<Share> sharesNow() const;

    AuraMood mood_;
    std::vector<Share> fading_; // the picture the current fade started from
    MotionValue *progress_;     // 0 … 1 through the current fade
};

} // namespace ravlo::ui
