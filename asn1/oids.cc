// The object identifiers shipped with the codec, as complete DER elements
// (06, length, contents). One table: every entry gets a named object
// `DASN1_oid_NAME` and a row of DASN1_oidTable. The contents octets are
// written out here; a test checks each against its dotted text.
#include "asn1/dasn1.h"

// X(name, dotted text, contents octets...)
#define DASN1_SHIPPED_OIDS(X) \
  X(rsaEncryption, "1.2.840.113549.1.1.1", 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01) \
  X(md2WithRSAEncryption, "1.2.840.113549.1.1.2", 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x02) \
  X(md5WithRSAEncryption, "1.2.840.113549.1.1.4", 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04) \
  X(sha1WithRSAEncryption, "1.2.840.113549.1.1.5", 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05) \
  X(sha256WithRSAEncryption, "1.2.840.113549.1.1.11", 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B) \
  X(sha384WithRSAEncryption, "1.2.840.113549.1.1.12", 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0C) \
  X(sha512WithRSAEncryption, "1.2.840.113549.1.1.13", 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0D) \
  X(md2, "1.2.840.113549.2.2", 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x02) \
  X(md5, "1.2.840.113549.2.5", 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05) \
  X(sha1, "1.3.14.3.2.26", 0x2B, 0x0E, 0x03, 0x02, 0x1A) \
  X(sha256, "2.16.840.1.101.3.4.2.1", 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01) \
  X(sha384, "2.16.840.1.101.3.4.2.2", 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02) \
  X(sha512, "2.16.840.1.101.3.4.2.3", 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03) \
  X(subjectKeyIdentifier, "2.5.29.14", 0x55, 0x1D, 0x0E) \
  X(keyUsage, "2.5.29.15", 0x55, 0x1D, 0x0F) \
  X(privateKeyUsagePeriod, "2.5.29.16", 0x55, 0x1D, 0x10) \
  X(subjectAltName, "2.5.29.17", 0x55, 0x1D, 0x11) \
  X(issuerAltName, "2.5.29.18", 0x55, 0x1D, 0x12) \
  X(basicConstraints, "2.5.29.19", 0x55, 0x1D, 0x13) \
  X(cRLNumber, "2.5.29.20", 0x55, 0x1D, 0x14) \
  X(reasonCode, "2.5.29.21", 0x55, 0x1D, 0x15) \
  X(invalidityDate, "2.5.29.24", 0x55, 0x1D, 0x18) \
  X(deltaCRLIndicator, "2.5.29.27", 0x55, 0x1D, 0x1B) \
  X(issuingDistributionPoint, "2.5.29.28", 0x55, 0x1D, 0x1C) \
  X(certificateIssuer, "2.5.29.29", 0x55, 0x1D, 0x1D) \
  X(nameConstraints, "2.5.29.30", 0x55, 0x1D, 0x1E) \
  X(cRLDistributionPoints, "2.5.29.31", 0x55, 0x1D, 0x1F) \
  X(certificatePolicies, "2.5.29.32", 0x55, 0x1D, 0x20) \
  X(policyMappings, "2.5.29.33", 0x55, 0x1D, 0x21) \
  X(authorityKeyIdentifier, "2.5.29.35", 0x55, 0x1D, 0x23) \
  X(policyConstraints, "2.5.29.36", 0x55, 0x1D, 0x24) \
  X(extKeyUsage, "2.5.29.37", 0x55, 0x1D, 0x25) \
  X(freshestCRL, "2.5.29.46", 0x55, 0x1D, 0x2E) \
  X(inhibitAnyPolicy, "2.5.29.54", 0x55, 0x1D, 0x36) \
  X(authorityInfoAccess, "1.3.6.1.5.5.7.1.1", 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x01) \
  X(ocsp, "1.3.6.1.5.5.7.48.1", 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01) \
  X(caIssuers, "1.3.6.1.5.5.7.48.2", 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x02)

namespace {

// The complete element of one OID: identifier, one length octet, contents.
template <unsigned char... kContents>
struct OidElement {
  // DER keeps a length in one octet only below 0x80; from 0x80 on, the top bit marks the long form
  // and the value would be misread. The check stops such an entry at compile time. The longest
  // contents in the list, 9 octets, are well within it.
  static_assert(sizeof...(kContents) < 0x80, "one short-form length octet");
  // For sha1 the five contents octets give 06 05 2B 0E 03 02 1A, seven bytes in all. The array has
  // static storage, so the pointers kept in the named objects stay valid for the whole run.
  static constexpr unsigned char der[] = {0x06, static_cast<unsigned char>(sizeof...(kContents)), kContents...};
};

}  // namespace

// A const object at namespace scope has internal linkage by default; the explicit extern lets
// other sources link to it by name. The dotted text is not used in this expansion, only in the
// table rows.
#define DASN1_DEFINE_OID(name, dotted, ...) \
  extern const DASN1_oid DASN1_oid_##name = {OidElement<__VA_ARGS__>::der, sizeof(OidElement<__VA_ARGS__>::der)};
// This expansion has to come before the table, because each row takes the address of an object
// defined here.
DASN1_SHIPPED_OIDS(DASN1_DEFINE_OID)
#undef DASN1_DEFINE_OID

#define DASN1_OID_ROW(name, dotted, ...) {#name, dotted, &DASN1_oid_##name},
const DASN1_oidEntry DASN1_oidTable[] = {DASN1_SHIPPED_OIDS(DASN1_OID_ROW)};
#undef DASN1_OID_ROW

// Derived from the array, so a new line in the list changes the count with no edit here.
const std::size_t DASN1_oidTableSize = sizeof(DASN1_oidTable) / sizeof(DASN1_oidTable[0]);

// Looks up a complete element, 06 and length octet included, by a linear scan; bare contents
// octets do not match. The result points at the shared static object, so the caller must not free
// it.
const DASN1_oid *DASN1_findOid(const unsigned char *der, std::size_t len) {
  if (der == nullptr) return nullptr;
  for (const DASN1_oidEntry &entry : DASN1_oidTable) {
    const DASN1_oid &oid = *entry.oid;
    // Equal lengths are required first, which keeps the byte loop inside both buffers. A `len`
    // that counts trailing bytes finds nothing, and neither does 0.
    if (oid.len != len) continue;
    std::size_t i = 0;
    while (i < len && oid.der[i] == der[i]) ++i;
    // Reaching `len` means no byte differed. Looking up md5 against the md2 row stops at index 9
    // of 10, the last octet, and the scan goes on.
    if (i == len) return &oid;
  }
  return nullptr;
}
