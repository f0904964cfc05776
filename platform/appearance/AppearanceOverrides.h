#pragma once

#include "Appearance.h"

#include <memory>
#include <optional>

namespace ravlo {

// Fixes either value of an appearance, for users and tests that want one look whatever the
// desktop says. A fixed value never changes and never signals; a value left open follows the
// backend, with its signals.
class AppearanceOverrides final : public Appearance {
    Q_OBJECT
public:
    AppearanceOverrides(std::unique_ptr<Appearance> backend, std::optional<bool> dark,
                        std::optional<bool> reduceMotion);

    bool dark() const override;
    bool reduceMotion() const override;

private:
    std::unique_ptr<Appearance> backend_;
    std::optional<bool> dark_;
    std::optional<bool> reduceMotion_;
};

// `backend` with the overrides of the environment: RAVLO_APPEARANCE=light|dark fixes dark(),
// RAVLO_REDUCE_MOTION=1 fixes reduceMotion() true and =0 false. Another value is ignored with
// one warning line. Without an override, `backend` itself.
std::unique_ptr<Appearance> withAppearanceOverrides(std::unique_ptr<Appearance> backend);

} // namespace ravlo
