// The provider's object identifiers as complete DER elements (06, length,
// contents), for the code that builds descriptors.
#pragma once

#include "vexa/vxsx.h"

inline constexpr unsigned char VEXA_OID_SHA1[] = VEXA_OID_BYTES_SHA1;
inline constexpr unsigned char VEXA_OID_DES_CBC_IV8[] = VEXA_OID_BYTES_DES_CBC_IV8;
inline constexpr unsigned char VEXA_OID_DES_CBC_PAD_IV8[] = VEXA_OID_BYTES_DES_CBC_PAD_IV8;
inline constexpr unsigned char VEXA_OID_DES_EDE3_CBC_IV8[] = VEXA_OID_BYTES_DES_EDE3_CBC_IV8;
inline constexpr unsigned char VEXA_OID_DES_EDE3_CBC_PAD_IV8[] = VEXA_OID_BYTES_DES_EDE3_CBC_PAD_IV8;
inline constexpr unsigned char VEXA_OID_RSA[] = VEXA_OID_BYTES_RSA;
