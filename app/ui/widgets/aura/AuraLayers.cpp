/*
 * Keeps the blend of moods behind the aura picture. setMood() freezes the present mixture in
 * fading_ and restarts the progress from 0; sharesNow() turns both into current weights, and
 * picture() renders one mesh per share and mixes them. Each progress step emits changed(), so the
 * owner can redraw.
 */
#include "AuraLayers.h"

#include "AuraMesh.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>

#include <algorithm>

namespace ravlo::ui {
namespace {

// Shares smaller than this are dropped: they no longer change a pixel.
constexpr double kNegligible = 1.0 / 512;
// At most this many moods are blended at once (changes faster than the fade can pile up).
constexpr std::size_t kMostShares = 3;

// `into` moved towards `from` by `fraction` (0 keeps `into`), every channel rounded.
void blendInto(QImage &into, const QImage &from, double fraction)
{
    // Fixed point with 256 as the whole, so a fraction of 1 copies `from` exactly.
    const int f = int(fraction * 256.0 + 0.5);
    for (int y = 0; y < into.height(); ++y) {
        auto *out = reinterpret_cast<QRgb *>(into.scanLine(y));
        const auto *in = reinterpret_cast<const QRgb *>(from.constScanLine(y));
        for (int x = 0; x < into.width(); ++x) {
            // Adding 128 before the shift rounds to nearest: from 100 to 200 at f = 128 gives
            // (12800 + 128) >> 8 = 50, so 150.
            const auto mix = [f](int a, int b) { return a + (((b - a) * f + 128) >> 8); };
            out[x] = qRgb(mix(qRed(out[x]), qRed(in[x])), mix(qGreen(out[x]), qGreen(in[x])),
                          mix(qBlue(out[x]), qBlue(in[x])));
        }
    }
}

} // namespace

AuraLayers::AuraLayers(AuraMood mood, QObject *parent)
    : QObject(parent), mood_(mood), progress_(new MotionValue(1.0, Motion::drift(), this))
{
    connect(progress_, &MotionValue::valueChanged, this, [this] {
        // At the end the old shares weigh nothing, so they are dropped.
        if (!isFading())
            fading_.clear();
        emit changed();
    });
}

void AuraLayers::setMood(AuraMood mood, bool fade)
{
    if (mood == mood_)
        return;
    if (!fade) {
        mood_ = mood;
        fading_.clear();
        progress_->setNow(1.0);
        emit changed();
        return;
    }
    // Has to come before mood_ and the progress change, since sharesNow() reads both.
    fading_ = sharesNow();
    std::sort(fading_.begin(), fading_.end(), [](const Share &a, const Share &b) { return a.weight > b.weight; });
    // Leaves room for the new mood. The heaviest shares survive because of the sort, and picture()
    // divides by the sum, so the cut weight needs no correction.
    if (fading_.size() > kMostShares - 1)
        fading_.resize(kMostShares - 1);
    mood_ = mood;
    progress_->setNow(0.0);
    progress_->animateTo(1.0);
    emit changed();
}

bool AuraLayers::isFading() const
{
    return progress_->value() < 1.0;
}

std::vector<AuraLayers::Share> AuraLayers::sharesNow() const
{
    const double p = std::clamp(progress_->value(), 0.0, 1.0);
    std::vector<Share> shares;
    const auto add = [&shares](AuraMood mood, double weight) {
        if (weight < kNegligible)
            return;
        // A mood can be both fading and newest. With Calm and Listening at 0.5 each and a return
        // to Calm, p = 0.5 gives Calm 0.25 + 0.5 = 0.75, rendered once.
        for (Share &share : shares) {
            if (share.mood == mood) {
                share.weight += weight;
                return;
            }
        }
        shares.push_back({mood, weight});
    };
    for (const Share &share : fading_)
        add(share.mood, share.weight * (1.0 - p));
    add(mood_, p);
    // picture() takes the front share without a check, so the list must not be empty.
    if (shares.empty())
        shares.push_back({mood_, 1.0});
    return shares;
}

QImage AuraLayers::picture(QSize pixels, double tau, double energy) const
{
    const std::vector<Share> shares = sharesNow();
    QImage out = AuraMesh::picture(pixels, shares.front().mood, tau, energy);
    double total = shares.front().weight;
    for (std::size_t i = 1; i < shares.size(); ++i) {
        total += shares[i].weight;
        // Dividing by the running total makes the result a weighted mean. Shares 0.5, 0.3 and 0.2
        // blend with 0.3 / 0.8 = 0.375, then 0.2 / 1, which leaves the first with 0.625 * 0.8 =
        // 0.5.
        blendInto(out, AuraMesh::picture(pixels, shares[i].mood, tau, energy), shares[i].weight / total);
    }
    return out;
}

} // namespace ravlo::ui
