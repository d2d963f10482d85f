// Critical extensions of a CRL and of its entries that the revocation check
// does not process. A CRL holding one must not be used at all: its issuer
// made the extension critical so that a reader who does not know it cannot
// take the list at face value.
#pragma once

#include <cstddef>

namespace krynt::decode {

enum class CriticalScope {
  kCRL,    // processed: authority key identifier, issuer alternative name,
           // CRL number, delta CRL indicator, issuing distribution point,
           // freshest CRL
  kEntry,  // processed: reason code, hold instruction code, invalidity date
  kIndirectEntry,  // of an indirect CRL: also the certificate issuer
};

// True when a checked run of Extension elements (`len` bytes; null with 0 is
// an empty run) holds a critical one outside the processed set of `scope`.
bool HasUnprocessedCritical(const unsigned char *run, std::size_t len, CriticalScope scope);

// True when the issuingDistributionPoint value (`len` octets of extnValue
// contents) asserts indirectCRL: only then may the CRL's entries name
// another certificate issuer.
bool AssertsIndirectCRL(const unsigned char *value, std::size_t len);

}  // namespace krynt::decode
