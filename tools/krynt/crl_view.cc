/*
 * Presents one CRL as a header, extensions, entries and scope, all read through a single library
 * context. Decode has to succeed first: it fills header_, whose counts bound the later walks, and
 * leaves the context on the CRL that the other methods query. The octets are read in place, so the
 * caller's buffer must outlive the use of the view. Entry details come from the entry the context
 * read last, so each read replaces the previous one. Failures come back as library codes, with 0
 * for success.
 */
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
  // timegm takes a non-const pointer and may normalise the fields, so it works on a copy.
  struct tm copy = *t;
  return static_cast<int64_t>(timegm(&copy));
}

}  // namespace

// A handle of 0 means that no context was ever made.
CrlView::~CrlView() {
  if (handle_ != 0) KRYNT_CRLFreeContext(handle_);
}

int32_t CrlView::Decode(const std::vector<unsigned char> &der) {
  // The context is made on the first call and reused by later ones. It is stored at once, so the
  // destructor frees it even when the decoding fails.
  if (handle_ == 0) {
    uint32_t handle = 0;
    const int32_t rc = KRYNT_CRLCreateContext(&handle);
    if (rc != 0) return rc;
    handle_ = handle;
  }
  // Past 32-bit lengths the library cannot take the CRL at all.
  if (der.size() > UINT32_MAX) return KRYN_E_DECODE;
  // Filled aside and copied to header_ only at the end, so a failed decode leaves the previous
  // header in place.
  CrlHeader h;
  const unsigned char *tbs = nullptr;
  uint32_t tbs_length = 0;
  const int32_t *next_time = nullptr;
  // Read in place: the caller keeps `der`, and a CRL of a million entries
  // is not held twice.
  const int32_t rc = KRYNT_CRLDecodeInPlace(handle_, der.data(), static_cast<uint32_t>(der.size()), &tbs,
                                            &tbs_length, &h.signature_type, &h.signature_oid, &h.signature,
                                            &h.signature_length, &h.version, &h.issuer, &h.this_update, nullptr,
                                            &h.next_update, &next_time, &h.entries, &h.extensions);
  if (rc != 0) return rc;
  h.this_update_seconds = Seconds(h.this_update);
  KRYN_CRLInfo scope;
  // Whether there is a next update is taken from the scope query, which needs the CRL decoded
  // above. If it is absent, or the query fails, the pointer is set to null, and that is what
  // callers can test.
  if (Scope(&scope) == 0 && scope.nextUpdatePresent != 0) {
    h.next_update_seconds = Seconds(h.next_update);
  } else {
    h.next_update = nullptr;
  }
  header_ = h;
  return 0;
}

int32_t CrlView::Extensions(std::vector<CrlExtension> *out) {
  out->clear();
  // Goes from the highest index down: 3 extensions are read as 2, 1, 0. The test comes before the
  // decrement, so a count of 0 never enters the loop. On an error `out` keeps what was read so
  // far.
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
  // Positions and indexes run in opposite directions: of 5 entries, position 0 has index 4 and
  // position 4 has index 0. The check above also rules out a count of 0, so the subtraction cannot
  // wrap.
  const uint32_t index = header_.entries - 1 - position;
  uint32_t count = 0;
  // One reused record in the library: no memory kept per entry read.
  const int32_t rc = KRYNT_CRLReadEntry(handle_, position, &out->serial, &out->serial_length, &out->revoked,
                                        nullptr, &count);
  if (rc != 0) return rc;
  out->index = index;
  out->revoked_seconds = Seconds(out->revoked);
  out->extensions.clear();
  bool has_reason = false, has_invalidity = false;
  // The extension calls take no position: they answer for the entry just read, so they must come
  // before the next KRYNT_CRLReadEntry.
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
  // 0 is also a real reason code (unspecified), so reason_rc tells a stated 0 from an entry
  // without the extension.
  out->reason = 0;
  out->reason_rc = has_reason ? KRYNT_CRLReasonCodeInfo(handle_, &out->reason) : KRYN_E_NOT_PRESENT;
  out->invalidity_rc = KRYN_E_NOT_PRESENT;
  if (has_invalidity) {
    const struct tm *date = nullptr;
    out->invalidity_rc = KRYNT_CRLInvalidityDateInfo(handle_, &date, nullptr);
    if (out->invalidity_rc == 0) {
      // Copied by value, so the entry does not depend on the library's date once another entry is
      // read.
      out->invalidity = *date;
      out->invalidity_seconds = Seconds(date);
    }
  }
  return 0;
}

int32_t CrlView::FindSerial(const unsigned char *serial, std::size_t n, uint32_t *out_position) {
  // In the CRL's order, entry after entry without a record each; the last
  // match wins.
  bool found = false;
  for (uint32_t position = 0; position < header_.entries; ++position) {
    const unsigned char *s = nullptr;
    uint32_t length = 0;
    const int32_t rc = KRYNT_CRLReadEntry(handle_, position, &s, &length, nullptr, nullptr, nullptr);
    if (rc != 0) return rc;
    // The lengths must match as well as the octets: 00 8F is not found by 8F. The loop goes on
    // after a match, so a serial number at positions 3 and 9 gives 9.
    if (length == n && (n == 0 || std::memcmp(s, serial, n) == 0)) {
      *out_position = position;
      found = true;
    }
  }
  return found ? 0 : KRYN_E_NOT_PRESENT;
}

// Finds the value inside an encoded extension: a SEQUENCE of an OID, an optional BOOLEAN and an
// OCTET STRING. 30 09 06 03 55 1D 13 04 02 30 00 gives the 2 octets 30 00. The result points into
// `p`, and the outputs are untouched on false.
bool ReadExtensionValue(const unsigned char *p, std::size_t n, const unsigned char **out_value,
                        std::size_t *out_length) {
  DerElement whole;
  std::vector<DerElement> fields;
  // Header and content must fill all n octets, so trailing data is refused.
  if (!ReadDer(p, n, &whole) || whole.identifier != 0x30 || whole.header + whole.length != n ||
      !ReadDerChildren(whole.content, whole.length, &fields))
    return false;
  // Three fields without a BOOLEAN in the middle leave this false, and the count check below then
  // refuses them.
  const bool with_critical = fields.size() == 3 && fields[1].identifier == 0x01;
  if (fields.size() != (with_critical ? 3u : 2u) || fields[0].identifier != 0x06 ||
      fields.back().identifier != 0x04)
    return false;
  *out_value = fields.back().content;
  *out_length = fields.back().length;
  return true;
}

int32_t CrlView::Scope(KRYN_CRLInfo *out) {
  *out = KRYN_CRLInfo{};
  // Set after the clearing, which would otherwise wipe it, and before the library reads the
  // structure.
  out->size = sizeof *out;
  return KRYNT_CRLInfo(handle_, out);
}

int32_t CrlView::Number(uint32_t type, const unsigned char **out_contents, std::size_t *out_length) {
  KRYN_CRLInfo info;
  if (const int32_t rc = Scope(&info); rc != 0) return rc;
  const bool delta = type == KRYN_EXT_DELTA_CRL_INDICATOR;
  // The query can succeed while this one number has a failure status of its own, which is passed
  // on. Any type other than the delta indicator selects the CRL number.
  const int32_t rc = delta ? info.deltaStatus : info.crlNumberStatus;
  if (rc != 0) return rc;
  *out_contents = delta ? info.baseCRLNumber : info.crlNumber;
  *out_length = delta ? info.baseCRLNumberLength : info.crlNumberLength;
  return 0;
}

int32_t CrlView::IssuingDistributionPoint(IssuingDistPt *out) {
  *out = IssuingDistPt{};
  KRYN_CRLInfo info;
  if (const int32_t rc = Scope(&info); rc != 0) return rc;
  if (info.issuingDistPtStatus != 0) return info.issuingDistPtStatus;
  for (uint32_t i = 0; i < info.issuingDistPtNameCount; ++i) {
    GeneralNameValue name;
    const unicode *text = nullptr;
    uint32_t length = 0;
    if (const int32_t rc = KRYNT_CRLIssuingDistPtName(handle_, i, &name.type, &name.raw, &length, &text); rc != 0)
      return rc;
    name.length = length;
    // The terminating 0 is stored too: 3 units of text become 4, an empty text becomes 1, and a
    // size of 0 means the library gave no text.
    if (text != nullptr) {
      for (const unicode *u = text; *u != 0; ++u) name.text.push_back(*u);
      name.text.push_back(0);
    }
    out->full_name.push_back(std::move(name));
  }
  const uint32_t flags = info.issuingDistPtFlags;
  if (info.issuingDistPtRelativeName != nullptr) {
    out->has_relative_name = true;
    for (const unicode *u = info.issuingDistPtRelativeName; *u != 0; ++u) out->relative_name.push_back(*u);
    out->relative_name.push_back(0);
  }
  out->only_user_certs = (flags & KRYN_IDP_ONLY_USER_CERTS) != 0;
  out->only_ca_certs = (flags & KRYN_IDP_ONLY_CA_CERTS) != 0;
  out->only_some_reasons = (flags & KRYN_IDP_ONLY_SOME_REASONS) != 0;
  out->reasons = info.issuingDistPtReasons;
  out->indirect_crl = (flags & KRYN_IDP_INDIRECT_CRL) != 0;
  out->only_attribute_certs = (flags & KRYN_IDP_ONLY_ATTRIBUTE_CERTS) != 0;
  return 0;
}

}  // namespace krynt::tool
