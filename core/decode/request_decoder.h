// RequestDecoder: the object behind an exported request context. It keeps
// its own copy of one DER PKCS#10 request, the PKCS10CSR fields of it, and
// the parts a reader of the request needs beside them: its attributes in
// the request's order and the extensions its extensionRequest attributes
// ask for, each reached by position in one step.
//
//   Attribute ::= SEQUENCE { type OBJECT IDENTIFIER, values SET OF ANY }
//   extensionRequest (1.2.840.113549.1.9.14) values: Extensions
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/decode/arena.h"
#include "core/decode/cx509.h"
#include "core/decode/list_index.h"
#include "core/decode/pkcs10_csr.h"
#include "krynt_base.h"

namespace krynt::decode {

struct RequestAttributeRecord {
  const unicode *oidText;          // the type as OID text
  const unsigned char *values;     // the SET's contents
  std::size_t valuesLength;
  uint32_t valueCount;
};

class RequestDecoder {
 public:
  // Decodes `data` (`length` octets; octets after the request are ignored)
  // into a copy of its own. The PKCS10CSR codes; on failure the fields the
  // decoder read before it stopped stay readable (csr()), nothing else.
  int32_t Decode(const unsigned char *data, std::size_t length);

  bool decoded() const { return decoded_; }
  const PKCS10CSR &csr() const { return csr_; }
  std::size_t attributeCount() const { return attributes_.size(); }
  const RequestAttributeRecord *attributeAt(std::size_t position) const {
    return position < attributes_.size() ? &attributes_[position] : nullptr;
  }
  // The extensions of every extensionRequest attribute, in the request's
  // order; false when a value of one is not a sound list of Extensions (the
  // extensions before the fault are kept).
  uint32_t extensionCount() const { return extensionIndex_.Size(); }
  const extensionStruct *extensionAt(uint32_t position) const;
  bool extensionsWellFormed() const { return extensionsWellFormed_; }

 private:
  void Clear();
  void ReadAttributes();

  std::vector<unsigned char> der_;
  PKCS10CSR csr_;
  bool decoded_ = false;
  Arena arena_;
  std::vector<RequestAttributeRecord> attributes_;
  extensionStruct *extensions_ = nullptr;  // last first, as ReadExtensionList makes it
  ListIndex<extensionStruct> extensionIndex_;
  bool extensionsWellFormed_ = true;
};

}  // namespace krynt::decode
