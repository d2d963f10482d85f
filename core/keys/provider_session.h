// A provider context that lives for one operation of CERTIFICATE: destroyed,
// with every object made in it, when the operation returns.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "krynt_certificate.h"
#include "vexa/vxsx.h"

namespace krynt::keys {

// Most extension nodes taken from one list; a longer (or circular) list is
// refused rather than walked without end.
inline constexpr std::size_t kMaxExtensionNodes = 256;

class ProviderSession {
 public:
  ProviderSession() = default;
  ~ProviderSession();
  ProviderSession(const ProviderSession &) = delete;
  ProviderSession &operator=(const ProviderSession &) = delete;

  // Creates the context; traces "Error %d creating VEXA Context \n" on failure.
  int32_t Open();
  VEXA_HANDLE context() const { return context_; }

  // Finds the storage key and unwraps `wrapped` into a private key object.
  // Failures of the unwrap are traced "CreateCertificate: VXS_UnwrapKey (%d)\n".
  int32_t UnwrapKey(const unsigned char *wrapped, uint32_t length, VEXA_HANDLE *out_key);

 private:
  VEXA_HANDLE context_ = VEXA_NO_HANDLE;
};

// The typed name as a DER Name, encoded into a 2,048-byte buffer with every
// value a UTF8String. Traces "Error %d from PKI_EncodeDN\n" on failure, else
// "Subject DN Successfully encoded...\n".
int32_t EncodeSubject(const unicode *name, std::vector<unsigned char> *out);

// One generation-template entry per extension node, in list order, after
// the entries already in `tmpl`. KRYN_E_BAD_PARAMETER for a node without
// data, or for a list of more than 256 nodes.
int32_t AppendExtensions(const KRYN_ASN1_Extensions *extensions, std::vector<VEXA_ATTRIBUTE> *tmpl);

inline VEXA_ATTRIBUTE BytesEntry(uint32_t type, std::span<const unsigned char> bytes) {
  return {type, const_cast<unsigned char *>(bytes.data()), static_cast<uint32_t>(bytes.size()), 0};
}

}  // namespace krynt::keys
