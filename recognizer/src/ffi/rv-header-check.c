/* Compiled as C by the build, so that the interface's header stays C. */
#include "rv.h"

const char *rv_header_check_text(void);

const char *rv_header_check_text(void)
{
    return rv_last_error();
}
