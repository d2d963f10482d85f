/*
 * Turns the options, the revoked entries and the CA's material into one signed CRL. IssueCrl
 * checks the options, loads the CA, lets EntryList check and size the entries, and settles the CRL
 * number before it encodes anything. It then writes the TBSCertList into the output buffer, signs
 * it in place, commits the number to the state file if there is one, and closes the outer SEQUENCE
 * around it. The number is resolved before signing because it is part of the signed bytes, and
 * committed after, so a failed signing uses none up.
 */
#include "core/issue/issue_crl.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "core/issue/ca_signer.h"
#include "core/issue/crl_entries.h"
#include "core/issue/crl_number_state.h"
#include "core/issue/extension.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "krynt_x509.h"

namespace krynt::issue {

namespace {

// Reasons that onlySomeReasons may name: keyCompromise (1) to aACompromise (8).
constexpr uint32_t kReasonFlagBits = 0x1FEu;
// The largest serial a length octet of the short form still holds.
constexpr uint32_t kMaxSerialOctetsLimit = 126;
// A flag added to the public options must be added here too, or CheckOptions refuses it.
constexpr uint32_t kKnownFlags = KRYN_CRL_ISSUE_SORTED | KRYN_CRL_ISSUE_DELTA | KRYN_CRL_ISSUE_ONLY_USER_CERTS |
                                 KRYN_CRL_ISSUE_ONLY_CA_CERTS | KRYN_CRL_ISSUE_INDIRECT;

// A URI as the library writes it: printable ASCII without blanks.
bool GoodUri(const char *uri) {
  if (uri == nullptr || *uri == 0) return false;
  for (const char *p = uri; *p != 0; ++p)
    if (*p <= 0x20 || *p >= 0x7F) return false;
  return true;
}

std::span<const unsigned char> Text(const char *s) {
  return {reinterpret_cast<const unsigned char *>(s), std::strlen(s)};
}

int32_t CheckOptions(const KRYN_CRLIssueOptions &o) {
  if ((o.flags & ~kKnownFlags) != 0) return KRYN_E_ISSUE_OPTIONS;
  if (o.thisUpdate == 0 || o.nextUpdate == 0) return KRYN_E_BAD_PARAMETER;
  if (o.nextUpdate < o.thisUpdate) return KRYN_E_ISSUE_UPDATE_ORDER;
  const uint32_t only = KRYN_CRL_ISSUE_ONLY_USER_CERTS | KRYN_CRL_ISSUE_ONLY_CA_CERTS;
  if ((o.flags & only) == only) return KRYN_E_ISSUE_OPTIONS;
  if ((o.onlySomeReasons & ~kReasonFlagBits) != 0) return KRYN_E_ISSUE_OPTIONS;
  // Zero passes here and later leaves the default limit of EntryRules in place.
  if (o.maxSerialOctets > kMaxSerialOctetsLimit) return KRYN_E_ISSUE_OPTIONS;
  if (o.distributionPoint != nullptr && !GoodUri(o.distributionPoint)) return KRYN_E_ISSUE_OPTIONS;
  // A delta CRL may not itself point to a freshest CRL, so the two options exclude each other.
  if (o.freshestCRL != nullptr && (!GoodUri(o.freshestCRL) || (o.flags & KRYN_CRL_ISSUE_DELTA) != 0))
    return KRYN_E_ISSUE_OPTIONS;
  // This test and the next make a nonzero base number and the delta flag go together: neither is
  // accepted without the other.
  if ((o.flags & KRYN_CRL_ISSUE_DELTA) != 0 && o.baseCRLNumber == 0) return KRYN_E_ISSUE_OPTIONS;
  if ((o.flags & KRYN_CRL_ISSUE_DELTA) == 0 && o.baseCRLNumber != 0) return KRYN_E_ISSUE_OPTIONS;
  // Number 0 asks for the next one, which only a state file can supply.
  if (o.stateFile == nullptr && o.crlNumber == 0) return KRYN_E_ISSUE_CRL_NUMBER;
  unsigned char t[kMaxTimeElement];
  std::size_t n = 0;
  // A trial run whose output is dropped; it is why IssueCrl can ignore the result when it encodes
  // the same times again.
  if (!EncodeTime(o.thisUpdate, false, t, &n) || !EncodeTime(o.nextUpdate, false, t, &n))
    return KRYN_E_TIME_CONVERSION;
  return 0;
}

// IssuingDistributionPoint's value, or nothing when no field asks for one.
std::optional<Bytes> IssuingDistributionPoint(const KRYN_CRLIssueOptions &o) {
  static constexpr unsigned char kTrue[] = {0xFF};
  Bytes idp;
  if (o.distributionPoint != nullptr) {
    const Bytes name = FullNameUri(Text(o.distributionPoint));
    idp.insert(idp.end(), name.begin(), name.end());
  }
  // Tags 81 to 84 are IMPLICIT and stand in place of the BOOLEAN or BIT STRING tag, so only
  // contents are passed. The fields go in by ascending tag, and a false flag is left out as its
  // default.
  if ((o.flags & KRYN_CRL_ISSUE_ONLY_USER_CERTS) != 0) AppendElement(&idp, 0x81, kTrue);
  if ((o.flags & KRYN_CRL_ISSUE_ONLY_CA_CERTS) != 0) AppendElement(&idp, 0x82, kTrue);
  if (o.onlySomeReasons != 0) AppendElement(&idp, 0x83, ReasonFlagsContents(o.onlySomeReasons));
  if ((o.flags & KRYN_CRL_ISSUE_INDIRECT) != 0) AppendElement(&idp, 0x84, kTrue);
  // With no field set the extension is dropped altogether, as an empty IssuingDistributionPoint is
  // not allowed.
  if (idp.empty()) return std::nullopt;
  return Element(0x30, idp);
}

Bytes CrlExtensions(const KRYN_CRLIssueOptions &o, const CaSigner &ca, uint64_t number) {
  Bytes list;
  auto add = [&](const Bytes &ext) { list.insert(list.end(), ext.begin(), ext.end()); };
  add(Extension(kOidAuthorityKeyId, false, Element(0x30, Element(0x80, ca.key_id()))));
  add(Extension(kOidCrlNumber, false, Integer(number)));
  // Critical, so that software which does not know the extension rejects the CRL and does not take
  // a list of changes for a complete one.
  if ((o.flags & KRYN_CRL_ISSUE_DELTA) != 0) add(Extension(kOidDeltaCrlIndicator, true, Integer(o.baseCRLNumber)));
  if (const std::optional<Bytes> idp = IssuingDistributionPoint(o)) add(Extension(kOidIssuingDistributionPoint, true, *idp));
  if (o.freshestCRL != nullptr)
    add(Extension(kOidFreshestCrl, false, Element(0x30, Element(0x30, FullNameUri(Text(o.freshestCRL))))));
  // The [0] is EXPLICIT, so the SEQUENCE keeps its own tag inside it.
  return Element(0xA0, Element(0x30, list));
}

}  // namespace

int32_t IssueCrl(const KRYN_CRLIssueOptions &options, std::span<const KRYN_CRLEntry> entries,
                 const CaMaterial &material, Bytes *out, uint32_t *out_bad) {
  out->clear();
  uint32_t unused_bad = 0;
  uint32_t *bad = out_bad != nullptr ? out_bad : &unused_bad;
  if (int32_t rc = CheckOptions(options); rc != 0) return rc;
  const uint32_t max_entries = options.maxEntries != 0 ? options.maxEntries : KRYN_CRL_ISSUE_DEFAULT_MAX_ENTRIES;
  if (entries.size() > max_entries) return KRYN_E_ISSUE_TOO_LARGE;
  if (options.signatureAlgorithm != 0 && CaSigner::AlgorithmIdentifier(options.signatureAlgorithm).empty())
    return KRYN_E_UNSUPPORTED_ALGORITHM;

  CaSigner ca;
  if (int32_t rc = ca.Load(material.certificate, KRYN_KU_CRL_SIGN, KRYN_E_ISSUE_NO_CRL_SIGN); rc != 0) return rc;
  // No scheme named: the CA key's own.
  const uint32_t type = options.signatureAlgorithm != 0 ? options.signatureAlgorithm : ca.DefaultSignature();
  const std::span<const unsigned char> algorithm = CaSigner::AlgorithmIdentifier(type);
  if (algorithm.empty()) return KRYN_E_UNSUPPORTED_ALGORITHM;

  const bool delta = (options.flags & KRYN_CRL_ISSUE_DELTA) != 0;
  EntryRules rules;
  rules.sorted = (options.flags & KRYN_CRL_ISSUE_SORTED) != 0;
  rules.indirect = (options.flags & KRYN_CRL_ISSUE_INDIRECT) != 0;
  rules.delta = delta;
  if (options.maxSerialOctets != 0) rules.max_serial_octets = options.maxSerialOctets;
  // directoryName is [4] around a whole Name: Name is a CHOICE, so the tag is explicit even in an
  // IMPLICIT module.
  EntryList list(entries, Element(0x30, Element(0xA4, ca.subject())));
  // Prepare must succeed before ContentsSize and Write are used, since it finds the order and the
  // sizes.
  if (int32_t rc = list.Prepare(rules, bad); rc != 0) return rc;

  const CrlKind kind = delta ? kDelta : kComplete;
  std::optional<CrlNumberState> state;
  uint64_t number = options.crlNumber;
  if (options.stateFile != nullptr) {
    state.emplace(options.stateFile);
    if (int32_t rc = state->Read(); rc != 0) return rc;
    if (int32_t rc = state->Resolve(options.crlNumber, kind, &number); rc != 0) return rc;
  }
  // Compared only now because the number may come from the state file. With 7 stored and none
  // requested, the number is 8: base 7 is accepted, base 8 refused.
  if (delta && options.baseCRLNumber >= number) return KRYN_E_ISSUE_OPTIONS;

  // The parts before the entries, the entries, the extensions.
  Bytes head = Integer(1);
  // The same algorithm octets go in here and again after the TBSCertList; the two must match in a
  // valid CRL.
  head.insert(head.end(), algorithm.begin(), algorithm.end());
  head.insert(head.end(), ca.subject().begin(), ca.subject().end());
  unsigned char t[kMaxTimeElement];
  std::size_t n = 0;
  EncodeTime(options.thisUpdate, false, t, &n);
  head.insert(head.end(), t, t + n);
  EncodeTime(options.nextUpdate, false, t, &n);
  head.insert(head.end(), t, t + n);
  const Bytes extensions = CrlExtensions(options, ca, number);
  const std::size_t list_contents = list.ContentsSize();
  // Without entries revokedCertificates is absent, not an empty SEQUENCE; the write below makes
  // the same choice.
  const std::size_t tbs_contents =
      head.size() + (entries.empty() ? 0 : ElementSize(list_contents)) + extensions.size();
  const std::size_t tbs_size = ElementSize(tbs_contents);
  if (tbs_size > UINT32_MAX) return KRYN_E_ISSUE_TOO_LARGE;

  // The TBSCertList is written where a header of the largest form would
  // end, signed there, and moved down once the signature's length is known.
  // Room after it for the signature of any key the provider signs with
  // (16,384-bit RSA: 2,048 octets), so the output is allocated once.
  constexpr std::size_t kMaxHeader = 1 + 1 + 8;
  constexpr std::size_t kTrailerRoom = 2 * kMaxHeader + 4096;
  Bytes buffer;
  // Reserves capacity only. `tbs` points into the buffer, so nothing may grow it beyond that
  // before the memmove below.
  buffer.reserve(kMaxHeader + tbs_size + algorithm.size() + kTrailerRoom);
  buffer.resize(kMaxHeader + tbs_size);
  unsigned char *tbs = buffer.data() + kMaxHeader;
  unsigned char *p = PutHeader(tbs, 0x30, tbs_contents);
  std::memcpy(p, head.data(), head.size());
  p += head.size();
  if (!entries.empty()) {
    p = PutHeader(p, 0x30, list_contents);
    p = list.Write(p);
  }
  std::memcpy(p, extensions.data(), extensions.size());
  p += extensions.size();
  // Catches a sizing that disagrees with what was written, before the wrong lengths are signed.
  if (static_cast<std::size_t>(p - tbs) != tbs_size) return KRYN_E_ENCODE;

  Bytes signature;
  if (int32_t rc = ca.Sign(material.wrapped_key, type, {tbs, tbs_size}, &signature); rc != 0) return rc;

  // One more octet for the BIT STRING's unused-bits count, which is 0 since a signature is whole
  // octets.
  const std::size_t bits = signature.size() + 1;
  const std::size_t contents = tbs_size + algorithm.size() + ElementSize(bits);
  const std::size_t header = HeaderSize(contents);
  const std::size_t total = header + contents;
  if (total > UINT32_MAX) return KRYN_E_ISSUE_TOO_LARGE;
  // Commit checks the number again under the lock. If another issuer has taken it, the signed CRL
  // is dropped here, as `*out` is not yet filled.
  if (state) {
    if (int32_t rc = state->Commit(number, kind); rc != 0) return rc;
  }
  // The ranges overlap, hence memmove. For contents of 1,000 octets the header is 30 82 03 E8, so
  // the TBSCertList moves from offset 10 to 4. The signature stays valid because the signed octets
  // do not change.
  std::memmove(buffer.data() + header, tbs, tbs_size);
  PutHeader(buffer.data(), 0x30, contents);
  buffer.resize(header + tbs_size);
  buffer.insert(buffer.end(), algorithm.begin(), algorithm.end());
  const std::size_t at = buffer.size();
  buffer.resize(at + HeaderSize(bits));
  PutHeader(buffer.data() + at, 0x03, bits);
  buffer.push_back(0);
  buffer.insert(buffer.end(), signature.begin(), signature.end());
  *out = std::move(buffer);
  return 0;
}

}  // namespace krynt::issue
