#include "Grain.h"

#include <cstdint>

namespace ravlo::ui::Grain {
namespace {

// SplitMix64: each output mixes the current state, then the state moves on by the golden
// increment.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z = z ^ (z >> 31);
        state_ += 0x9E3779B97F4A7C15ULL;
        return z;
    }

private:
    std::uint64_t state_;
};

QImage makeImage()
{
    QImage image(kPixels, kPixels, QImage::Format_RGBA8888_Premultiplied);
    SplitMix64 random(0x3C6EF372FE94FFE5ULL);
    for (int y = 0; y < kPixels; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < kPixels; ++x) {
            // The top 53 bits as a number in [0, 1), scaled to 0…254 (255 is never reached).
            const double unit = double(random.next() >> 11) * 0x1.0p-53;
            const auto grey = static_cast<uchar>(unit * 255.0);
            uchar *pixel = row + 4 * x;
            pixel[0] = pixel[1] = pixel[2] = grey;
            pixel[3] = 255;
        }
    }
    image.setDevicePixelRatio(double(kPixels) / kPoints);
    return image;
}

} // namespace

const QImage &image()
{
    static const QImage grain = makeImage();
    return grain;
}

} // namespace ravlo::ui::Grain
