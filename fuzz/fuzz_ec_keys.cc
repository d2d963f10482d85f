// The EC and Edwards key readers on arbitrary bytes. The first byte picks
// the reader; the rest is the input:
//   0  the SubjectPublicKeyInfo reader of the decoders: never positive; an
//      EC point or EdDSA key handed out lies inside the input and has its
//      kind's length (a named curve's point, 32 or 57 octets)
//   1  a SEC 1 ECPrivateKey to PrivateKeyInfo and back: the round trip
//      gives the input again
//   2  the provider's public key loader for EC and then Ed25519 keys: never
//      positive, and a key it takes is of the kind asked for
//   3  ConvertKeyFormat from PKCS#8 and from SEC 1 into the wrapped form
// The provider keeps its storage key in a directory of the run's own.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/decode/public_key.h"
#include "core/keys/certificate.h"
#include "core/keys/ec_private_key.h"
#include "krynt_certificate.h"
#include "krynt_x509.h"
#include "provider/vxs.h"

namespace {

void CheckPublicKey(const std::vector<unsigned char> &in) {
  krynt::decode::PublicKey key;
  unicode text[256];
  const int32_t rc = krynt::decode::ReadPublicKey(in.data(), in.size(), &key, text, 256);
  if (rc > 0) abort();
  if (rc != 0 || key.point.data == nullptr) return;
  const unsigned char *end = in.data() + in.size();
  if (key.point.data < in.data() || key.point.data + key.point.length > end) abort();
  if (key.kind == KRYN_KEY_ALG_ED25519 && key.point.length != 32) abort();
  if (key.kind == KRYN_KEY_ALG_ED448 && key.point.length != 57) abort();
  if (key.kind == KRYN_KEY_ALG_EC && key.key_size != 0) {
    const std::size_t field = (key.key_size + 7) / 8;
    if (key.point.length != 1 + field && key.point.length != 1 + 2 * field) abort();
  }
}

void CheckSec1RoundTrip(const std::vector<unsigned char> &in) {
  krynt::keys::SecretBuffer info, back;
  const int32_t rc = krynt::keys::PrivateKeyInfoFromSec1(in, &info);
  if (rc > 0) abort();
  if (rc != 0) return;
  if (krynt::keys::Sec1FromPrivateKeyInfo({info.data(), info.size()}, &back) != 0) abort();
  if (back.size() != in.size() || std::memcmp(back.data(), in.data(), in.size()) != 0) abort();
}

void CheckProviderLoad(const std::vector<unsigned char> &in) {
  VEXA_HANDLE context = VEXA_NO_HANDLE;
  if (VXS_CreateContext(0, &context) != 0) abort();
  for (uint32_t type : {VEXA_KEY_TYPE_EC, VEXA_KEY_TYPE_ED25519}) {
    VEXA_HANDLE key = VEXA_NO_HANDLE;
    const int32_t rc = VXS_LoadPublicKey(context, type, in.data(), static_cast<uint32_t>(in.size()), nullptr, 0, &key);
    if (rc > 0) abort();
    if (rc != 0) continue;
    VEXA_ATTRIBUTE kind{VEXA_ATTR_KEY_TYPE, nullptr, 0, 0};
    if (VXS_GetAttributeValue(context, key, &kind, 1) != 0 || kind.value != type) abort();
  }
  VXS_DestroyContext(context);
}

void CheckConversion(const std::vector<unsigned char> &in) {
  for (uint32_t from : {KRYN_RAW_PRIVATE_KEY_INFO, KRYN_RAW_EC_PRIVATE_KEY}) {
    CERTIFICATE c;
    unsigned char *out = nullptr;
    uint32_t out_len = 0;
    const int32_t rc =
        c.ConvertKeyFormat(from, KRYN_WRAPPED_PRIVATE_KEY, in.data(), static_cast<uint32_t>(in.size()), &out, &out_len);
    if (rc > 0) abort();
    if (rc == 0 && (out == nullptr || out_len == 0)) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static char dir[] = "/tmp/krynt-fuzz-ec-XXXXXX";
  if (mkdtemp(dir) == nullptr) abort();
  setenv("KRYNT_VXS_KEYDIR", dir, 1);
  if (VXS_InitIfClosed() != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  // An exact-size copy, so a read past the input is caught.
  const std::vector<unsigned char> in(data + 1, data + size);
  switch (data[0] % 4) {
    case 0: CheckPublicKey(in); break;
    case 1: CheckSec1RoundTrip(in); break;
    case 2: CheckProviderLoad(in); break;
    default: CheckConversion(in); break;
  }
  return 0;
}
