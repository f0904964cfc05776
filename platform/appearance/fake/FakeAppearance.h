#pragma once

#include "../AppearanceState.h"

namespace ravlo {

// An appearance the test sets; each setter signals when it changes the value.
class FakeAppearance final : public AppearanceState {
    Q_OBJECT
public:
    using AppearanceState::AppearanceState;
    using AppearanceState::setDark;
    using AppearanceState::setReduceMotion;
};

} // namespace ravlo
