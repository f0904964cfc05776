/* Compiled as C by the build, so that the interface's header stays C. */
#include "lumo.h"

const char *lumo_header_check_text(void);

const char *lumo_header_check_text(void)
{
    return lumo_error_to_string(LUMO_ERROR_NONE);
}
