// Validity ::= SEQUENCE { notBefore UTCTime, notAfter UTCTime }.
#include <ctime>
#include <limits>

#include "core/encode/extension.h"
#include "krynt_errors.h"

namespace krynt::encode {

namespace {

// Both times as UTCTime contents (YYMMDDHHMMSSZ).
constexpr DASN1_fieldSpec nextValidityDatesUTC[] = {
    {0, 0x17, DASN1_REQUIRED},
    {1, 0x17, DASN1_REQUIRED},
    {0, 0x30, DASN1_END},
};

// The years a two-digit UTCTime year reads back as (50-99: 19YY, 00-49: 20YY),
// as years since 1900.
constexpr int kFirstUtcYear = 50;
constexpr int kLastUtcYear = 149;

// `seconds` as a complete UTCTime element (17 0D YYMMDDHHMMSSZ).
int32_t UtcTimeText(int64_t seconds, unsigned char (&element)[17]) {
  if (seconds < std::numeric_limits<time_t>::min() || seconds > std::numeric_limits<time_t>::max()) {
    return KRYN_E_TIME_CONVERSION;
  }
  const time_t t = static_cast<time_t>(seconds);
  struct tm cal {};
  if (gmtime_r(&t, &cal) == nullptr) return KRYN_E_TIME_CONVERSION;
  // Outside 1950-2049 a UTCTime would read back in another century.
  if (cal.tm_year < kFirstUtcYear || cal.tm_year > kLastUtcYear) return KRYN_E_TIME_CONVERSION;
  if (DASN1_EncodeTime(0x17, &cal, element) == nullptr) return KRYN_E_TIME_CONVERSION;
  return 0;
}

}  // namespace

int32_t EncodeValidityUTC(int64_t not_before, int64_t not_after, unsigned char *out, std::size_t *inout_len) {
  if (out == nullptr || inout_len == nullptr || *inout_len == 0) return KRYN_E_BAD_ARGUMENT;

  // Each element is 17 0D followed by the 13 characters; the template wants
  // the characters only.
  unsigned char before[17];
  unsigned char after[17];
  int32_t rc = UtcTimeText(not_before, before);
  if (rc == 0) rc = UtcTimeText(not_after, after);
  if (rc != 0) return rc;

  DASN1_entryBlock values[2] = {{before + 2, 13}, {after + 2, 13}};
  const uint32_t capacity = *inout_len > std::numeric_limits<uint32_t>::max()
                                ? std::numeric_limits<uint32_t>::max()
                                : static_cast<uint32_t>(*inout_len);
  uint32_t len = capacity;
  // A too-small capacity writes nothing and reports the length needed.
  if (DASN1_encode(values, out, &len, nextValidityDatesUTC) != 0) return KRYN_E_ENCODE;
  *inout_len = len;
  return 0;
}

}  // namespace krynt::encode
