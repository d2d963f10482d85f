/*
 * Holds the provider context for one operation and prepares the inputs for making a certificate.
 * Open must succeed before UnwrapKey is called, and the key object it yields lives no longer than
 * the session. EncodeSubject and AppendExtensions need no session.
 */
#include "core/keys/provider_session.h"

#include "core/frame/trace.h"
#include "core/names/names.h"
#include "krynt_errors.h"
#include "provider/vxs.h"
#include "provider/wrapping_key.h"

namespace krynt::keys {

namespace {

// Capacity given to the name encoder.
constexpr std::size_t kSubjectCapacity = 2048;
// Most extension nodes taken from one list; a longer (or circular) list is
// refused rather than walked without end.
constexpr std::size_t kMaxExtensions = 256;

}  // namespace

ProviderSession::~ProviderSession() {
  // The handle is empty when Open was not called or failed, and then there is nothing to destroy.
  if (context_ != VEXA_NO_HANDLE) VXS_DestroyContext(context_);
}

// Call it once per session: the destructor destroys only the handle held last.
int32_t ProviderSession::Open() {
  const int32_t rc = VXS_CreateContext(0, &context_);
  if (rc != 0) {
    context_ = VEXA_NO_HANDLE;
    KTRACE("Error %d creating VEXA Context \n", rc);
  }
  return rc;
}

int32_t ProviderSession::UnwrapKey(const unsigned char *wrapped, uint32_t length, VEXA_HANDLE *out_key) {
  VEXA_HANDLE storage = VEXA_NO_HANDLE;
  if (const int32_t rc = getWrappingKey(context_, &storage); rc != 0) return rc;
  const int32_t rc = VXS_UnwrapKey(context_, storage, wrapped, length, out_key);
  if (rc != 0) KTRACE("CreateCertificate: VXS_UnwrapKey (%d)\n", rc);
  return rc;
}

int32_t EncodeSubject(const unicode *name, std::vector<unsigned char> *out) {
  // The vector is first grown to full capacity so the encoder can write into it, then cut to the
  // encoded length.
  out->assign(kSubjectCapacity, 0);
  std::size_t len = 0;
  const int32_t rc = PKI_EncodeDN(KRYN_DN_UTF8, -1, name, out->data(), out->size(), &len);
  if (rc != 0) {
    KTRACE("Error %d from PKI_EncodeDN\n", rc);
    out->clear();
    return rc;
  }
  out->resize(len);
  KTRACE("Subject DN Successfully encoded...\n");
  return 0;
}

int32_t AppendExtensions(const KRYN_ASN1_Extensions *extensions, std::vector<VEXA_ATTRIBUTE> *tmpl) {
  std::size_t taken = 0;
  for (const KRYN_ASN1_Extensions *node = extensions; node != nullptr; node = node->next) {
    // The 257th node is refused. Entries added before a refusal stay in `tmpl`.
    if (++taken > kMaxExtensions) return KRYN_E_BAD_PARAMETER;
    if (node->data == nullptr || node->length == 0) return KRYN_E_BAD_PARAMETER;
    // The entry points at the node's own bytes, so the list must outlive the template.
    tmpl->push_back({VEXA_ATTR_EXTENSION, node->data, node->length, 0});
  }
  return 0;
}

}  // namespace krynt::keys
