/*
 * Whether the environment is read, afresh on each call, is settled by a compile-time constant.
 */
#include "TestAuthorities.h"

#include <QtGlobal>

namespace ravlo::net {

QByteArray testAuthorityFile()
{
    static_assert(RAVLO_TEST_AUTHORITIES == 0 || RAVLO_TEST_AUTHORITIES == 1);
    return RAVLO_TEST_AUTHORITIES ? qgetenv("RAVLO_TEST_CA_FILE") : QByteArray();
}

} // namespace ravlo::net
