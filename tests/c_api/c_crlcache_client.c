/* An application's view of the CRL-cache contexts: only the public headers
 * and the shared library. */
#include <stdio.h>

#include "krynt_crlcache.h"
#include "krynt_errors.h"

#include "c_check.h"

int main(void) {
    int32_t a = 0, b = 0, c = 0;
    CHECK(KRYNT_CreateCRLCacheContext(&a) == 0);
    CHECK(a >= 1 && a <= 2047);
    CHECK(KRYNT_CreateCRLCacheContext(&b) == 0);
    CHECK(b == a + 1);
    KRYNT_FreeCRLCacheContext(a);
    CHECK(KRYNT_CreateCRLCacheContext(&c) == 0);
    CHECK(c == a); /* the freed slot is taken again */
    CHECK(KRYNT_CreateCRLCacheContext(NULL) == KRYN_E_BAD_PARAMETER);
    KRYNT_FreeCRLCacheContext(b);
    KRYNT_FreeCRLCacheContext(c);
    KRYNT_FreeCRLCacheContext(0);    /* the process-wide cache, made again on use */
    KRYNT_FreeCRLCacheContext(-1);   /* out of range: ignored */
    KRYNT_FreeCRLCacheContext(2048);
    CHECK(sizeof(CRL_BUCKET) == 2 * sizeof(void *));
    printf("c_crlcache_client: ok\n");
    return 0;
}
