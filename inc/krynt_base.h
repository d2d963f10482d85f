/* Basic types shared by every public header of libkrynt. Plain C; usable from C++. */
#ifndef KRYNT_BASE_H
#define KRYNT_BASE_H

#include <stddef.h>
#include <stdint.h>

#if defined(KRYNT_BUILDING_LIBRARY)
#define KRYNT_API __attribute__((visibility("default")))
#else
#define KRYNT_API
#endif

#ifdef __cplusplus
#define KRYNT_EXTERN_C_BEGIN extern "C" {
#define KRYNT_EXTERN_C_END }
#else
#define KRYNT_EXTERN_C_BEGIN
#define KRYNT_EXTERN_C_END
#endif

/* One 16-bit code unit in host byte order. A "unicode string" is an array of
 * units ended by a 0 unit; lengths count units without the terminator. */
typedef uint16_t unicode;

#endif
