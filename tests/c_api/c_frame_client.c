/* An application's view of the library frame: only the public headers and
 * the shared library. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "krynt_errors.h"
#include "krynt_frame.h"

#include "c_check.h"

static int32_t on_trace(int32_t level, int32_t flags, const char *format, va_list args) {
    (void)level;
    (void)flags;
    (void)format;
    (void)args;
    return 0;
}

int main(void) {
    CHECK(KRYNT_Version() == 0x00030100u);
    CHECK(KRYNT_ReleaseTrace() == KRYN_E_CALLBACK_STATE);
    CHECK(KRYNT_SetTrace(on_trace) == 0);
    CHECK(KRYNT_SetTrace(on_trace) == KRYN_E_CALLBACK_STATE);
    CHECK(KRYNT_ReleaseTrace() == 0);
    CHECK(KRYNT_ReleaseReadCRL() == KRYN_E_CALLBACK_STATE);
    /* The marker is there for the symbol table; taking its address links it. */
    CHECK(&VeRsIoN_3_1_0_0_1_Release_20050815_1222 != NULL);
    printf("c_frame_client: ok\n");
    return 0;
}
