// Name constraints along a chain: the permitted and excluded subtrees of
// every CA's nameConstraints extension, accumulated from the top of the
// chain down, and the names of each certificate below checked against them.
// Forms checked: dNSName, rfc822Name, uniformResourceIdentifier (its host),
// iPAddress (IPv4 and IPv6 with masks) and directoryName (the subject name
// and directoryName alternative names); the subject's emailAddress
// attributes are checked as rfc822Names. A constraint of another form
// (otherName, x400Address, ediPartyName, registeredID) fails a certificate
// only when it holds an alternative name of that form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CX509;

namespace krynt::constraints {

// The names of one certificate and its own constraints, taken out once.
struct CertNames {
  std::string subject;                 // the whole subject Name element
  struct Alt {
    unsigned char type;                // GeneralName choice 0 to 8
    std::string value;                 // contents octets (directoryName: the Name element)
  };
  std::vector<Alt> alt;                // every subject alternative name
  bool has_constraints = false;
  std::string constraints;             // the nameConstraints value (inside its OCTET STRING)
};

// Walks the extensions of `x` (its walk position moves).
CertNames ReadCertNames(CX509 &x);
// The parts of ReadCertNames, for a caller with a walk of its own: one
// extension the walk reached (`type` a CX509::ExtensionType, `encoding` the
// whole Extension element), then, after the walk, the names it left in place.
void TakeNameExtension(int type, const unsigned char *encoding, uint32_t length, CertNames *out);
void TakeNames(const CX509 &x, CertNames *out);

enum class NameVerdict { kOk, kViolated, kUncheckable };

class NameConstraintState {
 public:
  // Adds the constraints of a CA. False when its extension is malformed
  // (nothing is added then, and the path must fail).
  bool Add(const CertNames &ca);
  // The verdict on the names of a certificate below the CAs added so far.
  // `cn_as_dns`: subject common names that look like host names are checked
  // as dNSNames too (when the certificate has no dNSName alternative name).
  NameVerdict Check(const CertNames &cert, bool cn_as_dns) const;
  bool empty() const { return permitted_.empty() && excluded_.empty(); }

 private:
  struct Subtree {
    unsigned char type;
    std::string value;                 // as in CertNames::Alt
    std::vector<std::string> rdns;     // directoryName: its RDN keys
  };
  // Each CA's permitted subtrees of one form are one set; a name of that
  // form must fall in some subtree of every set.
  std::vector<std::vector<Subtree>> permitted_;
  std::vector<Subtree> excluded_;
  uint32_t forms_ = 0;                 // bit 1 << type for every form a subtree (either kind) names

  bool Constrains(unsigned char type) const { return type < 32 && (forms_ >> type & 1u) != 0; }

  NameVerdict CheckOne(unsigned char type, const std::string &value, const std::vector<std::string> *rdns) const;
  static bool Matches(const Subtree &s, unsigned char type, const std::string &value,
                      const std::vector<std::string> *rdns);
};

}  // namespace krynt::constraints
