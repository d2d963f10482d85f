#include "core/keys/storage_wrap.h"

#include <cstdlib>

#include "core/frame/trace.h"
#include "core/keys/wrap_algorithm.h"
#include "krynt_errors.h"
#include "provider/vxs.h"

namespace krynt::keys {

namespace {

// Traces one of the caller's lines that take no argument. The line itself is
// the format the trace callback receives, as when it is written in place.
void TraceLine(const char *line) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
  KTRACE(line);
#pragma GCC diagnostic pop
}

// The storage key's wrap algorithm.
int32_t StorageWrapChoice(VEXA_HANDLE context, VEXA_HANDLE storage, const StorageWrapTrace &trace,
                          WrapChoice *out) {
  VEXA_ATTRIBUTE attr{VEXA_ATTR_ALGORITHM, nullptr, 0, 0};
  int32_t rc = VXS_GetAttributeValue(context, storage, &attr, 1);
  if (rc != 0 || attr.length == 0) {
    KTRACE(trace.algorithm_length_failed, rc);
    // An empty algorithm leaves nothing to wrap with: no storage key to use.
    return rc != 0 ? rc : KRYN_E_WRAPPING_KEY_NOT_FOUND;
  }
  unsigned char *algorithm = static_cast<unsigned char *>(std::malloc(attr.length));
  if (algorithm == nullptr) {
    TraceLine(trace.algorithm_no_memory);
    return KRYN_E_NO_MEMORY;
  }
  attr.data = algorithm;
  rc = VXS_GetAttributeValue(context, storage, &attr, 1);
  if (rc != 0) {
    KTRACE(trace.algorithm_failed, rc);
    std::free(algorithm);
    return rc;
  }
  rc = ChooseWrapAlgorithm(algorithm, attr.length, out);
  std::free(algorithm);
  if (rc != 0) TraceLine(trace.unknown_algorithm);
  return rc;
}

}  // namespace

int32_t WrapUnderStorageKey(VEXA_HANDLE context, VEXA_HANDLE storage, VEXA_HANDLE key, const StorageWrapTrace &trace,
                            SecretBuffer *out) {
  WrapChoice choice;
  if (const int32_t rc = StorageWrapChoice(context, storage, trace, &choice); rc != 0) return rc;

  const WrapDescriptor descriptor(choice.wrap_oid, choice.mode);
  uint32_t length = 0;
  int32_t rc = VXS_WrapKey(context, descriptor.algorithm(), descriptor.mode(), 0, storage, key, nullptr, &length);
  if (rc != 0) {
    KTRACE(trace.wrap_length_failed, rc);
    return rc;
  }
  if (!out->Allocate(length)) {
    if (trace.wrap_no_memory != nullptr) TraceLine(trace.wrap_no_memory);
    return KRYN_E_NO_MEMORY;
  }
  rc = VXS_WrapKey(context, descriptor.algorithm(), descriptor.mode(), 0, storage, key, out->data(), &length);
  if (rc != 0) {
    KTRACE(trace.wrap_failed, rc);
    out->Reset();
    return rc;
  }
  out->Shrink(length);
  return 0;
}

}  // namespace krynt::keys
