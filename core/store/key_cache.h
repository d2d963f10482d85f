// A key cache: the PEM element list of a user's credentials and the PKCS#12
// object of its last export, whose PFX bytes the caller reads.
#pragma once

#include <cstdint>
#include <memory>

#include "core/store/dpem.h"

class PKCS12;

struct KeyCache {
  KeyCache();
  ~KeyCache();
  KeyCache(const KeyCache &) = delete;
  KeyCache &operator=(const KeyCache &) = delete;

  // Reads the file and exports its key, certificate and chain as a PFX,
  // which stays owned by the cache. Opens the provider when needed.
  int32_t ExportToPKCS12(uint32_t flags, const unicode *name, const char *path, const unicode *password,
                         const unsigned char **pfx, uint32_t *pfxLength);
  // Adds the key (wrapped), its certificate and the chain of a PFX.
  int32_t AddPKCS12Elements(const unicode *password, const unsigned char *pfx, uint32_t length, uint32_t *count);

  DPEM pem;
  std::unique_ptr<PKCS12> pkcs12;
};
