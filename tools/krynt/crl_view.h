// One CRL read through the library's CRL calls, in the CRL's own order
// (the calls count entries and extensions from the last), with the values
// the CRL's scope (CRL number, delta CRL indicator, issuing distribution
// point) as KRYNT_CRLInfo reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "krynt_base.h"
#include "krynt_decode.h"
#include "tools/krynt/general_names.h"

namespace krynt::tool {

struct CrlHeader {
  uint32_t version = 0;
  uint32_t signature_type = 0;
  const unicode *signature_oid = nullptr;
  const unicode *issuer = nullptr;
  const struct tm *this_update = nullptr;
  int64_t this_update_seconds = 0;
  const struct tm *next_update = nullptr;  // null when the CRL has none
  int64_t next_update_seconds = 0;
  const unsigned char *signature = nullptr;
  uint32_t signature_length = 0;
  uint32_t entries = 0;
  uint32_t extensions = 0;
};

// One extension: its KRYN_EXT_ type, OID text, critical flag, the whole
// Extension element (CRL extensions only) and the extnValue contents (null
// for a CRL extension in a form the tool does not walk).
struct CrlExtension {
  uint32_t type = 0;
  const unicode *oid = nullptr;
  bool critical = false;
  const unsigned char *element = nullptr;
  std::size_t element_length = 0;
  const unsigned char *value = nullptr;
  std::size_t value_length = 0;
};

// One revoked entry and its extensions. The reason code and invalidity date
// are the library's reading of the entry (asked once per entry); their codes
// are KRYN_E_NOT_PRESENT when the entry has no such extension.
struct CrlEntry {
  uint32_t index = 0;  // the library's query index (0 is the CRL's last entry)
  const unsigned char *serial = nullptr;
  uint32_t serial_length = 0;
  const struct tm *revoked = nullptr;
  int64_t revoked_seconds = 0;
  std::vector<CrlExtension> extensions;
  int32_t reason_rc = 0;
  uint32_t reason = 0;
  int32_t invalidity_rc = 0;
  struct tm invalidity {};
  int64_t invalidity_seconds = 0;
};

// The issuing distribution point, as the library reads it.
struct IssuingDistPt {
  std::vector<GeneralNameValue> full_name;
  bool has_relative_name = false;
  std::vector<unicode> relative_name;
  bool only_user_certs = false;
  bool only_ca_certs = false;
  bool only_some_reasons = false;
  uint32_t reasons = 0;  // KRYN_DP_REASON_ bits: the first flag octet in bits 15-8
  bool indirect_crl = false;
  bool only_attribute_certs = false;
};

class CrlView {
 public:
  CrlView() = default;
  ~CrlView();
  CrlView(const CrlView &) = delete;
  CrlView &operator=(const CrlView &) = delete;

  // Decodes the DER CRL `der`, which the library reads in place: the
  // caller keeps it, unchanged, while the view is used.
  int32_t Decode(const std::vector<unsigned char> &der);
  const CrlHeader &Header() const { return header_; }

  // The CRL extensions in the CRL's order.
  int32_t Extensions(std::vector<CrlExtension> *out);
  // Entry `position` (0 is the CRL's first entry) into `out`, whose vector
  // is reused; what it points at is replaced by the next ReadEntry or
  // FindSerial (the library keeps no record per entry).
  int32_t ReadEntry(uint32_t position, CrlEntry *out);
  // The CRL position of the entry with INTEGER contents serial[0..n), the
  // last one in the CRL's order when several carry it; KRYN_E_NOT_PRESENT
  // when none does.
  int32_t FindSerial(const unsigned char *serial, std::size_t n, uint32_t *out_position);

  NameRenderer &Names() { return names_; }
  // The library's reading of the CRL's scope (KRYNT_CRLInfo).
  int32_t Scope(KRYN_CRLInfo *out);
  // The INTEGER contents of the CRL number (KRYN_EXT_CRL_NUMBER) or of the
  // delta CRL indicator's base number; KRYN_E_NOT_PRESENT or KRYN_E_DECODE.
  int32_t Number(uint32_t type, const unsigned char **out_contents, std::size_t *out_length);
  // The issuing distribution point as the library reads it.
  int32_t IssuingDistributionPoint(IssuingDistPt *out);

 private:
  uint32_t handle_ = 0;
  CrlHeader header_;
  NameRenderer names_;
};

// The contents of the extnValue of the Extension element at p[0..n):
// SEQUENCE { OID, BOOLEAN OPTIONAL, OCTET STRING } and nothing else.
bool ReadExtensionValue(const unsigned char *p, std::size_t n, const unsigned char **out_value,
                        std::size_t *out_length);

}  // namespace krynt::tool
