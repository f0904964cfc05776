/*
 * Passes raise() on as pressure() while started; when stopped it is dropped, not kept.
 */
#include "FakeMemoryPressure.h"

namespace ravlo {

void FakeMemoryPressure::raise()
{
    if (watching_)
        emit pressure();
}

} // namespace ravlo
