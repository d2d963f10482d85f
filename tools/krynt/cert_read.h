// One certificate as `krynt x509` shows it, read through the library's
// exported decoder: every field and every extension in the certificate's
// order, with the decoded content of the kinds the library reads. The text
// and the --json form are both written from this one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "krynt_base.h"

namespace krynt::tool {

// One GeneralName: its choice, contents octets and text, as the library's
// queries give them.
struct NameItem {
  unsigned char type = 0;
  std::vector<unsigned char> raw;
  std::vector<unicode> text;  // 0-terminated; empty when the choice has no text
  int32_t error = 0;          // the library's code when the name was not readable
};

struct KeyPurpose {
  uint32_t bit = 0;  // KRYN_EKU_ bit, 0 for another purpose
  std::string oid;   // library OID text
};

struct DistributionPoint {
  uint32_t flags = 0;  // KRYN_DP_ bits
  std::vector<NameItem> full_name;
  std::string relative_name;
  uint32_t reasons = 0;  // KRYN_DP_REASON_ bits
  std::vector<NameItem> crl_issuer;
};

struct AccessDescription {
  uint32_t method = 0;  // KRYN_AIA_
  NameItem location;
};

struct PolicyQualifier {
  uint32_t type = 0;  // KRYN_QUALIFIER_
  std::string cps;
  bool has_organization = false;
  std::string organization;
  std::vector<std::vector<unsigned char>> numbers;  // INTEGER contents
  bool has_explicit_text = false;
  std::string explicit_text;
};

struct Policy {
  std::string oid;
  std::vector<PolicyQualifier> qualifiers;
};

struct VendorAttributes {
  bool readable = false;
  std::string version, reference;
  unsigned char flags[2] = {};  // key quality, crypto-process quality
  uint16_t values[2][5] = {};   // compusec criteria / rating, crypto criteria / rating, key storage
  uint16_t certificate_class = 0;
  std::vector<unsigned char> root_label, registry_label, enterprise_label;
};

// How much of an extension's value was read.
enum class ValueState {
  kRaw,        // shown as its octets: a kind the library does not decode
  kDecoded,    // the content fields of its kind are filled
  kMalformed,  // a kind the library decodes, whose value it refused
};

struct CertExtension {
  std::string oid;          // library OID text, "{2 5 29 15}"
  uint32_t kind = 0;        // KRYN_EXT_ type of the identifier (KRYN_EXT_UNKNOWN outside the table)
  bool critical = false;
  std::vector<unsigned char> value;  // extnValue contents
  ValueState state = ValueState::kRaw;

  uint16_t key_usage = 0;
  bool ca = false;
  uint32_t path_length = 0xFFFFFFFFu;  // absent
  std::vector<NameItem> names;         // subject / issuer alternative names
  std::vector<KeyPurpose> purposes;
  std::vector<DistributionPoint> points;
  std::vector<AccessDescription> access;
  std::vector<Policy> policies;
  bool has_key_id = false;
  std::vector<unsigned char> key_id;          // subject or authority key identifier
  std::vector<unsigned char> authority_serial;  // authorityCertSerialNumber contents
  VendorAttributes vendor;
};

struct PublicKeyInfo {
  std::string oid;
  bool rsa = false;
  uint32_t bits = 0;
  std::vector<unsigned char> modulus, exponent;
  // Keys of the other kinds: size in bits (0 unknown) and curve name ("P-256"; empty when none).
  uint32_t other_bits = 0;
  std::string curve;
  std::vector<unsigned char> key;  // subjectPublicKey octets of any other key
};

struct CertRecord {
  uint32_t version = 0;
  std::vector<unsigned char> serial;
  std::string signature_oid;
  uint32_t signature_type = 0;  // KRYN_SIG_ALG_
  std::string issuer, subject;
  struct tm not_before{}, not_after{};
  int64_t not_before_seconds = 0, not_after_seconds = 0;
  int32_t not_before_32 = 0, not_after_32 = 0;
  PublicKeyInfo key;
  bool has_issuer_uid = false, has_subject_uid = false;
  std::vector<unsigned char> issuer_uid, subject_uid;  // [1] / [2] contents
  std::vector<CertExtension> extensions;
  bool extensions_cut = false;  // the list could not be followed to its end
  std::vector<unsigned char> signature;
};

// Decodes `der` on the certificate context `handle` and fills `out`; the
// decoder's code when it refuses the certificate.
int32_t ReadCertificate(uint32_t handle, const std::vector<unsigned char> &der, CertRecord *out);

// A known algorithm identifier's name, by its library OID text, or null.
const char *AlgorithmName(const std::string &oid);
// "{2 5 29 15}" as "2.5.29.15".
std::string DottedOid(const std::string &oid);

}  // namespace krynt::tool
