// Layout of the encoding family's public records: applications and the Java
// binding build them by hand, so field order and offsets are fixed.
#include <gtest/gtest.h>

#include <cstddef>

#include "krynt_encode.h"

namespace {

static_assert(offsetof(KRYN_BasicConstraints, flags) == 0);
static_assert(offsetof(KRYN_BasicConstraints, pathLenPresent) == 4);
static_assert(offsetof(KRYN_BasicConstraints, pathLen) == 8);
static_assert(sizeof(KRYN_BasicConstraints) == 8 + sizeof(void *));

// type and length, then the value pointer at its natural alignment.
static_assert(offsetof(KRYN_ExtAltName, type) == 0);
static_assert(offsetof(KRYN_ExtAltName, length) == 2);
static_assert(offsetof(KRYN_ExtAltName, value) == alignof(void *));
static_assert(sizeof(KRYN_ExtAltName) == 2 * sizeof(void *));

static_assert(offsetof(KRYN_ExtAltNames, flags) == 0);
static_assert(offsetof(KRYN_ExtAltNames, count) == 4);
static_assert(offsetof(KRYN_ExtAltNames, names) == alignof(void *));
static_assert(sizeof(KRYN_ExtAltNames) == 2 * sizeof(void *));

static_assert(KRYN_KU_DIGITAL_SIGNATURE == 0x8000 && KRYN_KU_KEY_CERT_SIGN == 0x0400 &&
              KRYN_KU_ENCIPHER_ONLY == 0x0100 && KRYN_KU_DECIPHER_ONLY == 0x0080);
static_assert(KRYN_BC_CA == 0x100 && KRYN_BC_CRITICAL == 0x2);
static_assert(KRYN_ALTNAME_OTHER == 0 && KRYN_ALTNAME_DIRECTORY == 4 && KRYN_ALTNAME_IP == 7 &&
              KRYN_ALTNAME_REGISTERED_ID == 8);

TEST(EncodeRecords, LayoutOnThisMachine) {
  // 64-bit: the pointer makes an alt-name entry 16 bytes.
  EXPECT_EQ(sizeof(KRYN_ExtAltName), sizeof(void *) == 8 ? 16u : 8u);
}

}  // namespace
