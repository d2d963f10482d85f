// One certificate as path validation sees it: the decoder's object plus the
// facts the checks read, taken out once when the certificate is prepared so
// that no check walks the extensions again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/constraints/name_constraints.h"
#include "core/constraints/policy_tree.h"
#include "core/decode/cx509.h"

namespace krynt::path {

// A subject alternative name of the kinds peer names are matched against.
struct AltName {
  unsigned char type;      // 1 rfc822Name, 2 dNSName, 7 iPAddress
  std::string value;       // the contents octets as they are
};

struct PathCert {
  std::vector<unsigned char> der;
  std::unique_ptr<CX509> x509;
  std::string subject_key;  // the subject name's comparison key (ComparisonKey)
  std::string issuer_key;   // the issuer name's comparison key (ComparisonKey)
  std::string spki;         // the whole SubjectPublicKeyInfo element
  std::string ski;          // subject key identifier, empty when absent
  std::string aki;          // authority key identifier (key id), empty when absent
  bool self_issued = false; // subject and issuer names are the same

  uint32_t version = 0;
  int64_t not_before = 0;
  int64_t not_after = 0;

  bool has_basic_constraints = false;
  bool is_ca = false;
  uint32_t path_len = CX509::kNoPathLength;

  bool has_key_usage = false;
  uint16_t key_usage = 0;   // KRYN_KU_ bits

  bool has_eku = false;
  std::vector<std::string> eku;  // dotted OIDs

  bool has_san = false;
  std::vector<AltName> san;      // well-formed dNSName, rfc822Name and iPAddress entries

  bool has_policies = false;
  std::vector<std::string> policies;  // dotted OIDs

  // A critical extension this library does not recognise or cannot read.
  bool has_unknown_critical = false;
  // A recognised extension whose value does not decode, critical or not.
  bool has_malformed_extension = false;
  // An extension type appears twice.
  bool duplicate_extension = false;
  // Names and name constraints, for the name-constraint checks.
  constraints::CertNames names;
  // Policies, policy mappings and policy constraints, for policy processing.
  constraints::PolicyFacts policy_facts;

  // Key facts for the profiles.
  bool rsa_key = false;
  uint32_t rsa_bits = 0;
  bool dsa_key = false;
  bool p192_key = false;
};

// Decodes `der` and takes out its facts. 0, or the decoder's code.
int32_t PrepareCert(const unsigned char *der, std::size_t len, PathCert *out);

// The comparison key of a decoded name text: case folded as the existing
// name comparison folds it, so two names match exactly when their keys are
// equal.
std::string NameKey(const unicode *name);

// The comparison key of a whole Name element (RFC 5280 7.1 comparison, see
// core/constraints/name_key.h); for a name it cannot read, the folded
// decoded `text`. Names match exactly when their keys are equal.
std::string ComparisonKey(const unsigned char *der, std::size_t len, const unicode *text);

// An OID text of the decoder ("{1 2 3}") as dotted text ("1.2.3").
std::string DottedOID(const unicode *oid_text);

// True for a non-empty dotted OID text of at least two arcs.
bool IsDottedOID(const char *text);

}  // namespace krynt::path
