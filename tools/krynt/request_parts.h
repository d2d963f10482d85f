// The parts of a PKCS#10 certification request that the request verb shows
// beside the decoder's fields: the signed info, the attributes and the
// extensions they request, and whether the signature verifies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/krynt/der.h"

namespace krynt::tool {

// The octets of an element, header included.
struct DerSpan {
  const unsigned char *data = nullptr;
  std::size_t size = 0;
};
inline DerSpan Whole(const DerElement &e) { return {e.content - e.header, e.header + e.length}; }

struct RequestAttribute {
  bool well_formed = false;  // a SEQUENCE of an OID and a SET
  DerElement type;           // the OID
  std::vector<DerElement> values;
};

struct RequestExtension {
  DerElement id;  // the OID
  bool critical = false;
  DerElement value;  // the OCTET STRING
};

struct RequestParts {
  DerElement info;                 // certificationRequestInfo
  DerElement signature_algorithm;  // AlgorithmIdentifier
  DerElement signature;            // the BIT STRING
  DerElement subject;              // Name
  DerElement public_key;           // SubjectPublicKeyInfo
  DerElement public_key_algorithm; // its algorithm OID
  bool has_attributes = false;     // the [0] field is there
  std::vector<RequestAttribute> attributes;
  // The extensions of every extensionRequest attribute, in order; false when
  // one of them is not a sound list of Extensions.
  std::vector<RequestExtension> extensions;
  bool extensions_well_formed = true;
};

// Splits a request: false when its outer structure (the three parts, the
// four fields of the info) does not read. Attributes that are not sound are
// kept with well_formed false.
bool SplitRequest(const unsigned char *p, std::size_t n, RequestParts *out);

// The dotted OID of the extensionRequest attribute.
inline constexpr const char *kExtensionRequestOid = "1.2.840.113549.1.9.14";

// Checks the request's signature over its info with the key it carries, for
// the library's signature algorithm type `algorithm`: 0 when it verifies,
// the library's error code otherwise.
int32_t VerifyRequestSignature(const RequestParts &parts, uint32_t algorithm);

}  // namespace krynt::tool
