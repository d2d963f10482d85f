/*
 * Keeps one process-wide libcrypto context for PKCS#12 work and turns the BMPString passwords of
 * PKCS#12 into UTF-8. The first call that needs the context builds it, with its providers and both
 * ciphers, and later calls read the same object. A cipher is picked in two steps: PbeCipherOf maps
 * an identifier to an enum value, and FetchPbeCipher maps that value to the ready cipher, or to
 * null when there is none.
 */
#include "vexa/pkcs12_libctx.h"

#include <openssl/provider.h>

#include <cstring>
#include <mutex>

#include "vexa/vxsx_pkcs12.h"

namespace vexa {

namespace {

constexpr unsigned char kPbe3Des[] = VEXA_OID_BYTES_PBE_SHA1_3DES;
constexpr unsigned char kPbeRc2_40[] = VEXA_OID_BYTES_PBE_SHA1_RC2_40;

struct Pkcs12Context {
  OSSL_LIB_CTX *libctx = nullptr;
  EVP_CIPHER *des3 = nullptr;
  EVP_CIPHER *rc2_40 = nullptr;
};

// Kept for the process: libcrypto's exit handlers may still run PKCS#12
// work of other threads, and the context holds no secret.
const Pkcs12Context &Get() {
  static Pkcs12Context context;
  static std::once_flag once;
  // A failed attempt is not repeated: the lambda returns normally, so the flag is set and the
  // fields stay null for the life of the process.
  std::call_once(once, [] {
    OSSL_LIB_CTX *libctx = OSSL_LIB_CTX_new();
    if (libctx == nullptr) return;
    if (OSSL_PROVIDER_load(libctx, "default") == nullptr) {
      OSSL_LIB_CTX_free(libctx);
      return;
    }
    // Without the legacy provider RC2 is simply unavailable.
    (void)OSSL_PROVIDER_load(libctx, "legacy");
    context.libctx = libctx;
    context.des3 = EVP_CIPHER_fetch(libctx, "DES-EDE3-CBC", nullptr);
    context.rc2_40 = EVP_CIPHER_fetch(libctx, "RC2-40-CBC", nullptr);
  });
  return context;
}

}  // namespace

OSSL_LIB_CTX *Pkcs12LibraryContext() { return Get().libctx; }

PbeCipher PbeCipherOf(std::span<const unsigned char> oid) {
  if (oid.size() == sizeof kPbe3Des && std::memcmp(oid.data(), kPbe3Des, sizeof kPbe3Des) == 0)
    return PbeCipher::kDes3;
  if (oid.size() == sizeof kPbeRc2_40 && std::memcmp(oid.data(), kPbeRc2_40, sizeof kPbeRc2_40) == 0)
    return PbeCipher::kRc2_40;
  return PbeCipher::kNone;
}

// The cipher stays owned by the shared context, so callers must not free it.
const EVP_CIPHER *FetchPbeCipher(PbeCipher cipher) {
  switch (cipher) {
    case PbeCipher::kDes3: return Get().des3;
    case PbeCipher::kRc2_40: return Get().rc2_40;
    case PbeCipher::kNone: break;
  }
  return nullptr;
}

bool BmpPasswordToUtf8(std::span<const unsigned char> bmp, SecretBytes *out) {
  if (bmp.size() % 2 != 0) return false;
  std::size_t units = bmp.size() / 2;
  if (units > 0 && bmp[2 * units - 2] == 0 && bmp[2 * units - 1] == 0) --units;  // the terminator
  // A unit takes at most three bytes, plus one for the terminating zero. An empty password, 00 00,
  // leaves no units and gives a single zero byte.
  SecretBytes text(units * 3 + 1);
  std::size_t n = 0;
  for (std::size_t i = 0; i < units; ++i) {
    const unsigned u = static_cast<unsigned>(bmp[2 * i]) << 8 | bmp[2 * i + 1];
    if (u == 0) return false;
    if (u < 0x80) {
      text.data()[n++] = static_cast<unsigned char>(u);
    } else if (u < 0x800) {
      text.data()[n++] = static_cast<unsigned char>(0xC0 | u >> 6);
      text.data()[n++] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    } else {
      // The unit 20 AC, the euro sign, becomes E2 82 AC.
      text.data()[n++] = static_cast<unsigned char>(0xE0 | u >> 12);
      text.data()[n++] = static_cast<unsigned char>(0x80 | (u >> 6 & 0x3F));
      text.data()[n++] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    }
  }
  text.Truncate(n + 1);  // keeps a terminating zero for libcrypto
  text.data()[n] = 0;
  *out = std::move(text);
  return true;
}

}  // namespace vexa
