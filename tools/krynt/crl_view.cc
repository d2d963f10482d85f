#include "tools/krynt/crl_view.h"

#include <cstring>

#include "krynt_decode.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "tools/krynt/der.h"

namespace krynt::tool {
namespace {

// Seconds since 1970 of UTC calendar fields: the library's 32-bit times stop
// at 2038, its calendar fields do not.
int64_t Seconds(const struct tm *t) {
  struct tm copy = *t;
  return static_cast<int64_t>(timegm(&copy));
}

// Whether the TBSCertList element `tbs` carries a nextUpdate: the element
// after thisUpdate is a time. Its fields are version INTEGER OPTIONAL,
// signature, issuer, thisUpdate, nextUpdate OPTIONAL, ... The library
// reports an absent nextUpdate as time 0; that is the answer only for a
// TBSCertList the tool cannot walk (BER lengths).
bool HasNextUpdate(const unsigned char *tbs, std::size_t n, int32_t next_update_time) {
  DerElement whole;
  std::vector<DerElement> fields;
  if (!ReadDer(tbs, n, &whole) || !ReadDerChildren(whole.content, whole.length, &fields))
    return next_update_time != 0;
  const std::size_t this_update = !fields.empty() && fields[0].identifier == 0x02 ? 3 : 2;
  if (fields.size() <= this_update + 1) return false;
  const unsigned char next = fields[this_update + 1].identifier;
  return next == 0x17 || next == 0x18;  // UTCTime, GeneralizedTime
}

// A BOOLEAN field of the issuing distribution point: one octet when there;
// any octet but 0 reads as TRUE.
bool ReadFlag(const DerElement &e, bool *out) {
  if (e.length != 1) return false;
  *out = e.content[0] != 0;
  return true;
}

// ReasonFlags contents (the unused-bits octet, then the flag octets) as the
// KRYN_DP_REASON_ bits, unused bits of the last octet cleared.
uint32_t ReasonBits(const unsigned char *c, std::size_t n) {
  if (n == 0 || c[0] > 7) return 0;
  const unsigned char keep = static_cast<unsigned char>(0xFF << c[0]);
  unsigned first = n > 1 ? c[1] : 0;
  unsigned second = n > 2 ? c[2] : 0;
  if (n == 2) first &= keep;
  if (n == 3) second &= keep;
  return (first << 8) | second;
}

}  // namespace

CrlView::~CrlView() {
  if (handle_ != 0) KRYNT_CRLFreeContext(handle_);
}

int32_t CrlView::Decode(const std::vector<unsigned char> &der) {
  if (handle_ == 0) {
    uint32_t handle = 0;
    const int32_t rc = KRYNT_CRLCreateContext(&handle);
    if (rc != 0) return rc;
    handle_ = handle;
  }
  // Past 32-bit lengths the library cannot take the CRL at all.
  if (der.size() > UINT32_MAX) return KRYN_E_DECODE;
  CrlHeader h;
  const unsigned char *tbs = nullptr;
  uint32_t tbs_length = 0;
  const int32_t *next_time = nullptr;
  const int32_t rc = KRYNT_CRLDecode(handle_, der.data(), static_cast<uint32_t>(der.size()), &tbs, &tbs_length,
                                     &h.signature_type, &h.signature_oid, &h.signature, &h.signature_length,
                                     &h.version, &h.issuer, &h.this_update, nullptr, &h.next_update, &next_time,
                                     &h.entries, &h.extensions);
  if (rc != 0) return rc;
  h.this_update_seconds = Seconds(h.this_update);
  if (HasNextUpdate(tbs, tbs_length, *next_time)) {
    h.next_update_seconds = Seconds(h.next_update);
  } else {
    h.next_update = nullptr;
  }
  header_ = h;
  return 0;
}

int32_t CrlView::Extensions(std::vector<CrlExtension> *out) {
  out->clear();
  for (uint32_t i = header_.extensions; i-- > 0;) {
    CrlExtension e;
    unsigned char critical = 0;
    uint32_t length = 0;
    const int32_t rc = KRYNT_CRLExtensionInfo(handle_, i, &e.type, &e.oid, &critical, &length, &e.element);
    if (rc != 0) return rc;
    e.critical = critical != 0;
    e.element_length = length;
    // The library has checked the element; one the tool cannot walk (BER
    // lengths) is shown by its encoding alone.
    if (!ReadExtensionValue(e.element, e.element_length, &e.value, &e.value_length)) {
      e.value = nullptr;
      e.value_length = 0;
    }
    out->push_back(e);
  }
  return 0;
}

int32_t CrlView::ReadEntry(uint32_t position, CrlEntry *out) {
  if (position >= header_.entries) return KRYN_E_BAD_PARAMETER;
  const uint32_t index = header_.entries - 1 - position;
  uint32_t count = 0;
  const int32_t rc = KRYNT_CRLEntryInfo(handle_, index, &out->serial, &out->serial_length, &out->revoked, nullptr,
                                        &count);
  if (rc != 0) return rc;
  out->index = index;
  out->revoked_seconds = Seconds(out->revoked);
  out->extensions.clear();
  bool has_reason = false, has_invalidity = false;
  for (uint32_t e = count; e-- > 0;) {
    CrlExtension x;
    unsigned char critical = 0;
    uint32_t length = 0;
    const int32_t xrc = KRYNT_CRLEntryExtensionInfo(handle_, e, &x.type, &x.oid, &critical, &length, &x.value);
    if (xrc != 0) continue;
    x.critical = critical != 0;
    x.value_length = length;
    has_reason = has_reason || x.type == KRYN_EXT_REASON_CODE;
    has_invalidity = has_invalidity || x.type == KRYN_EXT_INVALIDITY_DATE;
    out->extensions.push_back(x);
  }
  out->reason = 0;
  out->reason_rc = has_reason ? KRYNT_CRLReasonCodeInfo(handle_, &out->reason) : KRYN_E_NOT_PRESENT;
  out->invalidity_rc = KRYN_E_NOT_PRESENT;
  if (has_invalidity) {
    const struct tm *date = nullptr;
    out->invalidity_rc = KRYNT_CRLInvalidityDateInfo(handle_, &date, nullptr);
    if (out->invalidity_rc == 0) {
      out->invalidity = *date;
      out->invalidity_seconds = Seconds(date);
    }
  }
  return 0;
}

int32_t CrlView::FindSerial(const unsigned char *serial, std::size_t n, uint32_t *out_position) {
  // Query index 0 is the CRL's last entry: the first match is the last one.
  for (uint32_t index = 0; index < header_.entries; ++index) {
    const unsigned char *s = nullptr;
    uint32_t length = 0;
    const int32_t rc = KRYNT_CRLEntryInfo(handle_, index, &s, &length, nullptr, nullptr, nullptr);
    if (rc != 0) return rc;
    if (length == n && (n == 0 || std::memcmp(s, serial, n) == 0)) {
      *out_position = header_.entries - 1 - index;
      return 0;
    }
  }
  return KRYN_E_NOT_PRESENT;
}

bool ReadExtensionValue(const unsigned char *p, std::size_t n, const unsigned char **out_value,
                        std::size_t *out_length) {
  DerElement whole;
  std::vector<DerElement> fields;
  if (!ReadDer(p, n, &whole) || whole.identifier != 0x30 || whole.header + whole.length != n ||
      !ReadDerChildren(whole.content, whole.length, &fields))
    return false;
  const bool with_critical = fields.size() == 3 && fields[1].identifier == 0x01;
  if (fields.size() != (with_critical ? 3u : 2u) || fields[0].identifier != 0x06 ||
      fields.back().identifier != 0x04)
    return false;
  *out_value = fields.back().content;
  *out_length = fields.back().length;
  return true;
}

int32_t ReadIntegerValue(const unsigned char *value, std::size_t n, const unsigned char **out_contents,
                         std::size_t *out_length) {
  DerElement e;
  if (!ReadDer(value, n, &e) || e.identifier != 0x02 || e.header + e.length != n) return KRYN_E_DECODE;
  *out_contents = e.content;
  *out_length = e.length;
  return 0;
}

int32_t ReadIssuingDistPt(const unsigned char *value, std::size_t n, NameRenderer &names, IssuingDistPt *out) {
  *out = IssuingDistPt();
  DerElement whole;
  std::vector<DerElement> fields;
  if (!ReadDer(value, n, &whole) || whole.identifier != 0x30 || whole.header + whole.length != n ||
      !ReadDerChildren(whole.content, whole.length, &fields))
    return KRYN_E_DECODE;
  // The fields in order, each at most once: [0] constructed, [1] to [5]
  // primitive.
  unsigned next = 0;
  for (const DerElement &f : fields) {
    if (f.cls != 2 || f.number < next || f.number > 5 || f.constructed != (f.number == 0) ||
        (f.identifier & 0x1F) != f.number)
      return KRYN_E_DECODE;
    next = f.number + 1;
    switch (f.number) {
      case 0: {
        // DistributionPointName ::= CHOICE { fullName [0] GeneralNames,
        //   nameRelativeToCRLIssuer [1] RelativeDistinguishedName }; an
        // empty [0] names no point.
        if (f.length == 0) break;
        DerElement name;
        if (!ReadDer(f.content, f.length, &name) || name.header + name.length != f.length) return KRYN_E_DECODE;
        if (name.identifier == 0xA0) {
          const int32_t rc = ReadGeneralNames(name.content, name.length, names, &out->full_name);
          if (rc != 0) return rc;
        } else if (name.identifier == 0xA1) {
          const int32_t rc = names.RenderSet(name.content, name.length, &out->relative_name);
          if (rc != 0) return rc;
          out->has_relative_name = true;
        } else {
          return KRYN_E_DECODE;
        }
        break;
      }
      case 1:
        if (!ReadFlag(f, &out->only_user_certs)) return KRYN_E_DECODE;
        break;
      case 2:
        if (!ReadFlag(f, &out->only_ca_certs)) return KRYN_E_DECODE;
        break;
      case 3:
        if (f.length != 0) {
          out->only_some_reasons = true;
          out->reasons = ReasonBits(f.content, f.length);
        }
        break;
      case 4:
        if (!ReadFlag(f, &out->indirect_crl)) return KRYN_E_DECODE;
        break;
      default:
        if (!ReadFlag(f, &out->only_attribute_certs)) return KRYN_E_DECODE;
        break;
    }
  }
  return 0;
}

}  // namespace krynt::tool
