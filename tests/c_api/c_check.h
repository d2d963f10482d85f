/* The check of the C clients: a failed condition is reported with its place
 * and ends the calling function with 1 (the client's main fails). */
#ifndef KRYNT_TESTS_C_CHECK_H
#define KRYNT_TESTS_C_CHECK_H

#include <stdio.h>

#define CHECK(cond)                                                   \
    do {                                                              \
        if (!(cond)) {                                                \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__,    \
                    __LINE__, #cond);                                 \
            return 1;                                                 \
        }                                                             \
    } while (0)

#endif
