// The typed-name encoder behind KRYNT_EncodeDN: the syntax of encoder.h with
// seven attribute types, recognised by their first one or two units without
// regard to case: C, S, L, O by one unit; ST, OU, CN by the first two units of
// the type, so "street" is taken as ST. Values are PrintableString, T61String
// or BMPString; UTF8String only for a value with a character beyond the BMP
// (a surrogate pair), which BMPString cannot carry. Nothing is traced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "krynt_base.h"

// Every identifier this encoder writes is 06 03 55 04 n.
inline constexpr std::size_t KRYN_SHORT_OID_LEN = 5;

class CEncodeDN {
 public:
  CEncodeDN() = default;
  virtual ~CEncodeDN();

  // As PKI_EncodeDN with flags 0 and the seven types.
  int32_t EncodeDN(const unicode *name, unsigned char *out, std::size_t capacity, std::size_t *out_len);

  // One component: its identifier (copied into `out_oid`), its value
  // (terminated, kValueUnits units) and the input units it used.
  int32_t GetNextNameComponent(const unicode *text, unicode *value, unsigned char (&out_oid)[KRYN_SHORT_OID_LEN],
                               std::size_t *out_value_len, std::size_t *out_used);
  // The type at `text` (a dot, the type, "="): its identifier and the units of
  // the dot, the type and "=". -1218 when there is no dot or no "=", or the
  // type is not one of the seven.
  int32_t GetNameOID(const unicode *text, unsigned char (&out_oid)[KRYN_SHORT_OID_LEN], std::size_t *out_units);
  // The identifier of the type text `type` (`len` units, without "=").
  int32_t GetOID(const unicode *type, std::size_t len, unsigned char (&out_oid)[KRYN_SHORT_OID_LEN]);
  // One component's SET at `out` (see WriteNameComponent).
  int32_t EncodeSubject(const unicode *value, std::size_t value_len, const unsigned char *oid, std::size_t oid_len,
                        unsigned char *out, std::size_t *inout_space);

  int32_t IsWhichASN1String(const unicode *value, std::size_t len);
  bool IsUnicodeASN1Printable(unicode u);
  std::unique_ptr<unsigned char[]> StripTo8Bit(const unicode *value, std::size_t len);
  std::unique_ptr<unsigned char[]> MapToBMPOrder(const unicode *value, std::size_t len);
};
