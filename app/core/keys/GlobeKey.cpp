#include "GlobeKey.h"

namespace ravlo::GlobeKey {

Use use()
{
    return Use::nothing;
}

} // namespace ravlo::GlobeKey
