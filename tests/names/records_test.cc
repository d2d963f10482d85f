// Layout of the names family's public record: applications and other
// languages read it from the caller's buffer, so field order and offsets are
// fixed; and the constants of the text and names families.
#include <gtest/gtest.h>

#include <cstddef>

#include "krynt_errors.h"
#include "krynt_names.h"

namespace {

constexpr std::size_t kPointer = sizeof(void *);
static_assert(offsetof(KRYN_NamePart, rdnIndex) == 0);
static_assert(offsetof(KRYN_NamePart, stringType) == 4);
static_assert(offsetof(KRYN_NamePart, oid) == 8);
static_assert(offsetof(KRYN_NamePart, shortName) == 8 + kPointer);
static_assert(offsetof(KRYN_NamePart, value) == 8 + 2 * kPointer);
static_assert(offsetof(KRYN_NamePart, valueUnits) == 8 + 3 * kPointer);
static_assert(offsetof(KRYN_NamePart, valueElement) == 8 + 4 * kPointer);
static_assert(offsetof(KRYN_NamePart, valueElementLength) == 8 + 5 * kPointer);
static_assert(sizeof(KRYN_NamePart) == 8 + 6 * kPointer);

static_assert(KRYN_NAME_SUBJECT == 1 && KRYN_NAME_ISSUER == 2);
static_assert(KRYN_E_BAD_UTF8 == -1660 && KRYN_E_UNPAIRED_SURROGATE == -1661);

TEST(NamesRecords, LayoutOnThisMachine) { EXPECT_EQ(sizeof(KRYN_NamePart), kPointer == 8 ? 56u : 32u); }

}  // namespace
