// The template codec: table-driven DER encoding and BER decoding.
//
// One structure level is described by a template, an array of field specs
// closed by an end entry that carries the enclosing element's identifier
// octet. Component values live in a caller-owned array of value slots. The
// codec never recurses: a nested structure is encoded with its own template
// and handed to the outer one as a raw (pre-encoded) component; on decoding
// the outer call returns the raw component for the caller to decode.
//
// Results: 0 success, -1 malformed input or a required component missing,
// 1 a required tagged component carries another identifier octet. Encoders
// always return 0 and report the needed length; a caller that passes a buffer
// compares the reported length with its capacity.
//
// The codec allocates nothing and keeps no state between calls. Every read is
// bounded by the input length it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "krynt_base.h"

// One value slot. For a tagged component the slot holds the contents only;
// for a raw component a complete element (identifier, length, contents).
struct DASN1_entryBlock {
  unsigned char *data;
  uint32_t length;
};

// One template entry. `tag`: the component's single identifier octet (low 8
// bits), 0 for a raw component. `flag`: 0 required, 1 optional, -1 end.
struct DASN1_fieldSpec {
  uint32_t index;
  uint32_t tag;
  int32_t flag;
};

inline constexpr int32_t DASN1_REQUIRED = 0;
inline constexpr int32_t DASN1_OPTIONAL = 1;
inline constexpr int32_t DASN1_END = -1;

// Longest long-form length accepted: four significant octets.
inline constexpr std::size_t DASN1_MAX_LENGTH_OCTETS = 4;
// Deepest nesting of indefinite-length elements accepted.
inline constexpr int DASN1_MAX_INDEFINITE_DEPTH = 64;

// ---- template operations --------------------------------------------------

// Encodes the components into one element. `inout_len`: capacity in, element
// length out. With a null buffer or a too-small capacity nothing is written.
// The one failure (-1, length 0) is an element too long for a 32-bit length.
int32_t DASN1_encode(const DASN1_entryBlock *values, unsigned char *out, uint32_t *inout_len,
                     const DASN1_fieldSpec *tmpl);
// Copying decode: each slot's data is a destination buffer whose capacity is
// the slot's length on entry; the slot's length becomes the needed length.
// Both forms: empty contents (or a null input) succeed when every component
// is optional, without comparing the identifier; the closing end-of-contents
// of an indefinite enclosing element ends the components and is never taken
// for one. An element inside the enclosing one that no component takes (one
// out of order, an unknown one, one after the last component) is -1, and so
// is a BOOLEAN (0x01) component whose contents are not exactly one octet.
// Bytes after the enclosing element are ignored.
int32_t DASN1_decodeLen(const unsigned char *in, std::size_t in_len, DASN1_entryBlock *values,
                        const DASN1_fieldSpec *tmpl);
// Pointer decode: each matched slot points into `in`, which must outlive it.
// An absent component gets length 0 and keeps its old data pointer.
int32_t DASN1_decodePtrLen(const unsigned char *in, std::size_t in_len, DASN1_entryBlock *values,
                           const DASN1_fieldSpec *tmpl);

// Iterates over a template: returns the next component's slot and writes its
// flag and identifier octet; the closing call writes flag 0 and the enclosing
// identifier octet, sets the index to -1 and returns null. A call with null
// values, flag and identifier pointers resets the index to 0.
DASN1_entryBlock *DASN1_getNextField(DASN1_entryBlock *values, int32_t *out_flag, unsigned char *out_tag,
                                     int32_t *inout_index, const DASN1_fieldSpec *tmpl);

// ---- single elements -------------------------------------------------------

// Writes one element from `identifier` and the slot's contents; sizing and
// the one failure as DASN1_encode.
int32_t DASN1_encodeBER(const DASN1_entryBlock *contents, const unsigned char *identifier,
                        unsigned char *out, uint32_t *inout_len);
// Reads the first element's contents into the slot's buffer when it fits;
// the slot's length always becomes the contents length. 0 or -1 (also for a
// null input). A BIT STRING's contents start after its unused-bits octet; an
// indefinite element's contents end with its closing 00 00.
int32_t DASN1_decodeBERLen(const unsigned char *in, std::size_t in_len, DASN1_entryBlock *out);
// Points the slot at the first element's contents inside `in`. 0 or -1; on
// failure the slot's data is null.
int32_t DASN1_decodeBERPtrLen(const unsigned char *in, std::size_t in_len, DASN1_entryBlock *out);
// Total length of the first element, or 0 when it is malformed or does not
// fit in `in_len`.
std::size_t DASN1_lengthBER(const unsigned char *in, std::size_t in_len);
// As DASN1_lengthBER, trusting the element's own length octets: it reads
// nothing past the bytes they claim (an indefinite element is scanned to its
// closing end-of-contents), but nothing tells it where the buffer ends. Only
// for bytes whose length was already checked, e.g. by DASN1_lengthBER.
std::size_t DASN1_computeLengthBER(const unsigned char *in);
// 0 equal (same identifier octets, same contents; the length octets are not
// compared, a BIT STRING's unused-bits octet is), 1 different, -1 malformed.
// The unbounded form trusts both elements' length octets, as
// DASN1_computeLengthBER does.
int32_t DASN1_compareBER(const unsigned char *a, const unsigned char *b);
int32_t DASN1_compareBERLen(const unsigned char *a, std::size_t a_len, const unsigned char *b,
                            std::size_t b_len);

// ---- time, INTEGER and OID helpers ----------------------------------------

// Writes a UTCTime (0x17) or GeneralizedTime (0x18) element into `out` (at
// least 17 bytes). Null for any other identifier.
unsigned char *DASN1_EncodeTime(uint32_t identifier, const struct tm *time, unsigned char *out);
// Reads a time element of `len` bytes into `out` (zeroed first). 0 or -1.
// Only a UTCTime of exactly YYMMDDHHMMSSZ (length octet 0x0D) or a
// GeneralizedTime of exactly YYYYMMDDHHMMSSZ (0x0F) is read, every character
// a digit but the "Z", every field within its calendar range (leap years
// included; GeneralizedTime years 0000 to 9999). On -1 `out` stays zero.
int32_t DASN1_DecodeTimeLen(struct tm *out, const unsigned char *element, std::size_t len);
// As DASN1_DecodeTimeLen with length 17, the longest time element; failures
// are silent.
void DASN1_DecodeTime(struct tm *out, const unsigned char *element);
// Writes `value` as the contents of a positive DER INTEGER.
// `inout_len`: capacity in, contents length out.
void DASN1_Integer2BER(uint32_t value, unsigned char *out, uint32_t *inout_len, int32_t drop_leading_zeros);
// Prints an OID element as "{2 5 4 3}". `capacity` in bytes, at least 256.
// 0, KRYN_E_BUFFER_TOO_SMALL or KRYN_E_DECODE.
int32_t DASN1_decode_OID_Unicode(const unsigned char *oid, unicode *out, std::size_t capacity);
// The default bound on the octets of one subidentifier that
// DASN1_OidContentsText reads (an arc of up to 28672 bits).
inline constexpr std::size_t kDasn1OidDefaultMaxArcOctets = 4096;
// Prints the contents octets c[0..n) of an OBJECT IDENTIFIER in full, of any
// length and with arcs of any size, as "1.2.840" or (braced) "{1 2 840}".
// 0; KRYN_E_DECODE for no octets, a subidentifier cut short or one that
// starts with the octet 0x80 (not the shortest form); KRYN_E_OID_ARC_TOO_LONG
// for a subidentifier of more than `max_arc_octets` octets (0: the default).
// `out` holds the text only on 0.
int32_t DASN1_OidContentsText(const unsigned char *c, std::size_t n, bool braced, std::size_t max_arc_octets,
                              std::string *out);
// Seconds since 1970-01-01 00:00:00 UTC of a calendar time (negative before
// 1970). The 64-bit form is exact for every year from 1 AD and is what
// comparisons use; the 32-bit form stores 0x7FFFFFFF for a time after
// 2038-01-19 and INT32_MIN for one before 1901-12-13, never a wrapped value.
void UTCTMtoUTCTime64(const struct tm *time, int64_t *out_seconds);
void UTCTMtoUTCTime(const struct tm *time, int32_t *out_seconds);

// ---- shipped templates -----------------------------------------------------

extern const DASN1_fieldSpec DASN1_SignedField[];
extern const DASN1_fieldSpec *const DASN1_CertificateField;
extern const DASN1_fieldSpec DASN1_AlgorithmIdentifierField[];
extern const DASN1_fieldSpec DASN1_ValidityField[];
extern const DASN1_fieldSpec DASN1_NameField[];
extern const DASN1_fieldSpec DASN1_FBParameterField[];
extern const DASN1_fieldSpec DASN1_RSAPublicKeyField[];
extern const DASN1_fieldSpec DASN1_SubjectPublicKeyInfoField[];
extern const DASN1_fieldSpec DASN1_RSAPrivateKeyField[];
extern const DASN1_fieldSpec DASN1_RSAES_OAEPField[];
extern const DASN1_fieldSpec DASN1_PrivateKeyInfoField[];
extern const DASN1_fieldSpec DASN1_EncryptedPrivateKeyInfoField[];
extern const DASN1_fieldSpec DASN1_TBSCertificateField[];
extern const DASN1_fieldSpec DASN1_ExtensionField[];
extern const DASN1_fieldSpec DASN1_BasicConstraintsField[];
extern const DASN1_fieldSpec DASN1_AuthorityKeyIdentifierField[];
extern const DASN1_fieldSpec DASN1_DistributionPointField[];
extern const DASN1_fieldSpec DASN1_AccessDescriptionField[];

// ---- shipped object identifiers (complete DER elements) --------------------

struct DASN1_oid {
  const unsigned char *der;  // 06, length, contents
  std::size_t len;
};

extern const DASN1_oid DASN1_oid_rsaEncryption;            // 1.2.840.113549.1.1.1
extern const DASN1_oid DASN1_oid_md2WithRSAEncryption;     // 1.2.840.113549.1.1.2
extern const DASN1_oid DASN1_oid_md5WithRSAEncryption;     // 1.2.840.113549.1.1.4
extern const DASN1_oid DASN1_oid_sha1WithRSAEncryption;    // 1.2.840.113549.1.1.5
extern const DASN1_oid DASN1_oid_sha256WithRSAEncryption;  // 1.2.840.113549.1.1.11
extern const DASN1_oid DASN1_oid_sha384WithRSAEncryption;  // 1.2.840.113549.1.1.12
extern const DASN1_oid DASN1_oid_sha512WithRSAEncryption;  // 1.2.840.113549.1.1.13
extern const DASN1_oid DASN1_oid_md2;                      // 1.2.840.113549.2.2
extern const DASN1_oid DASN1_oid_md5;                      // 1.2.840.113549.2.5
extern const DASN1_oid DASN1_oid_sha1;                     // 1.3.14.3.2.26
extern const DASN1_oid DASN1_oid_sha256;                   // 2.16.840.1.101.3.4.2.1
extern const DASN1_oid DASN1_oid_sha384;                   // 2.16.840.1.101.3.4.2.2
extern const DASN1_oid DASN1_oid_sha512;                   // 2.16.840.1.101.3.4.2.3
extern const DASN1_oid DASN1_oid_subjectKeyIdentifier;     // 2.5.29.14
extern const DASN1_oid DASN1_oid_keyUsage;                 // 2.5.29.15
extern const DASN1_oid DASN1_oid_privateKeyUsagePeriod;    // 2.5.29.16
extern const DASN1_oid DASN1_oid_subjectAltName;           // 2.5.29.17
extern const DASN1_oid DASN1_oid_issuerAltName;            // 2.5.29.18
extern const DASN1_oid DASN1_oid_basicConstraints;         // 2.5.29.19
extern const DASN1_oid DASN1_oid_cRLNumber;                // 2.5.29.20
extern const DASN1_oid DASN1_oid_reasonCode;               // 2.5.29.21
extern const DASN1_oid DASN1_oid_invalidityDate;           // 2.5.29.24
extern const DASN1_oid DASN1_oid_deltaCRLIndicator;        // 2.5.29.27
extern const DASN1_oid DASN1_oid_issuingDistributionPoint; // 2.5.29.28
extern const DASN1_oid DASN1_oid_certificateIssuer;        // 2.5.29.29
extern const DASN1_oid DASN1_oid_nameConstraints;          // 2.5.29.30
extern const DASN1_oid DASN1_oid_cRLDistributionPoints;    // 2.5.29.31
extern const DASN1_oid DASN1_oid_certificatePolicies;      // 2.5.29.32
extern const DASN1_oid DASN1_oid_policyMappings;           // 2.5.29.33
extern const DASN1_oid DASN1_oid_authorityKeyIdentifier;   // 2.5.29.35
extern const DASN1_oid DASN1_oid_policyConstraints;        // 2.5.29.36
extern const DASN1_oid DASN1_oid_extKeyUsage;              // 2.5.29.37
extern const DASN1_oid DASN1_oid_freshestCRL;              // 2.5.29.46
extern const DASN1_oid DASN1_oid_inhibitAnyPolicy;         // 2.5.29.54
extern const DASN1_oid DASN1_oid_authorityInfoAccess;      // 1.3.6.1.5.5.7.1.1
extern const DASN1_oid DASN1_oid_ocsp;                     // 1.3.6.1.5.5.7.48.1 (access method)
extern const DASN1_oid DASN1_oid_caIssuers;                // 1.3.6.1.5.5.7.48.2 (access method)

// Every shipped OID with its name (as in `DASN1_oid_NAME`) and dotted text.
struct DASN1_oidEntry {
  const char *name;
  const char *dotted;
  const DASN1_oid *oid;
};
extern const DASN1_oidEntry DASN1_oidTable[];
extern const std::size_t DASN1_oidTableSize;

// The shipped OID whose complete element is the `len` bytes at `der`, or null.
const DASN1_oid *DASN1_findOid(const unsigned char *der, std::size_t len);
