// A PKCS#10 request for a key that already exists (a wrapped key): its
// public key is read from the private key, the request signed with it.
#include <cstdlib>
#include <vector>

#include "core/decode/der.h"
#include "core/frame/trace.h"
#include "core/keys/certificate.h"
#include "core/keys/keys.h"
#include "core/keys/private_key_der.h"
#include "core/keys/provider_session.h"
#include "core/keys/secret.h"
#include "krynt_errors.h"
#include "provider/vxs.h"

namespace {

using krynt::keys::SecretBuffer;

// Appends one DER element: tag, length, contents. Lengths below 0x80 take one octet. Longer ones
// take 0x80 plus the octet count, then the length itself: for n = 300 the loop collects 2C, 01, so
// k is 2 and 82 01 2C is written. `contents` must not point into `*out`, since the push_backs may
// move its storage before the insert.
void AppendElement(std::vector<unsigned char> *out, unsigned char tag, const unsigned char *contents, std::size_t n) {
  out->push_back(tag);
  if (n < 0x80) {
    out->push_back(static_cast<unsigned char>(n));
  } else {
    unsigned char octets[sizeof n];
    std::size_t k = 0;
    for (std::size_t v = n; v != 0; v >>= 8) octets[k++] = static_cast<unsigned char>(v);
    out->push_back(static_cast<unsigned char>(0x80 | k));
    while (k > 0) out->push_back(octets[--k]);
  }
  out->insert(out->end(), contents, contents + n);
}

// SubjectPublicKeyInfo { rsaEncryption NULL, BIT STRING RSAPublicKey { n, e } }
// of the RSAPrivateKey `key` (modulus and publicExponent are its second and
// third INTEGERs).
int32_t PublicKeyOf(std::span<const unsigned char> key, std::vector<unsigned char> *out) {
  krynt::decode::Element seq, version, modulus, exponent;
  if (!krynt::decode::ReadTagged(key.data(), key.size(), 0x30, &seq) ||
      !krynt::decode::ReadTagged(seq.contents, seq.length, 0x02, &version))
    return KRYN_E_DECODE;
  // Steps over the version to the modulus. `left` shrinks by the same amount, so a read cannot run
  // past the end of the SEQUENCE.
  const unsigned char *p = version.start + version.total;
  std::size_t left = seq.length - version.total;
  if (!krynt::decode::ReadTagged(p, left, 0x02, &modulus)) return KRYN_E_DECODE;
  p += modulus.total;
  left -= modulus.total;
  if (!krynt::decode::ReadTagged(p, left, 0x02, &exponent)) return KRYN_E_DECODE;
  // Copies whole elements, tag and length included, so both INTEGERs keep their encoding, with any
  // leading zero octet. The private fields after the exponent are not read.
  std::vector<unsigned char> integers(modulus.start, modulus.start + modulus.total);
  integers.insert(integers.end(), exponent.start, exponent.start + exponent.total);
  // The leading 0x00 in `bits` is the BIT STRING's count of unused bits. Building goes from the
  // inside out because each length must be known before its header is written.
  std::vector<unsigned char> rsa_public_key, bits{0x00}, body;
  AppendElement(&rsa_public_key, 0x30, integers.data(), integers.size());
  bits.insert(bits.end(), rsa_public_key.begin(), rsa_public_key.end());
  static const unsigned char kAlgorithm[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                             0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};
  body.assign(kAlgorithm, kAlgorithm + sizeof kAlgorithm);
  AppendElement(&body, 0x03, bits.data(), bits.size());
  out->clear();
  AppendElement(out, 0x30, body.data(), body.size());
  return 0;
}

// The clear PrivateKeyInfo of a key object, in a wiping buffer.
int32_t ClearKey(VEXA_HANDLE context, VEXA_HANDLE key, SecretBuffer *out) {
  // The first call, with null data, only gets the length; the second fills the buffer.
  VEXA_ATTRIBUTE attr{VEXA_ATTR_VALUE, nullptr, 0, 0};
  if (const int32_t rc = VXS_ExtractKey(context, key, &attr, 1); rc != 0) return rc;
  if (!out->Allocate(attr.length)) return KRYN_E_NO_MEMORY;
  attr.data = out->data();
  if (const int32_t rc = VXS_ExtractKey(context, key, &attr, 1); rc != 0) {
    out->Reset();
    return rc;
  }
  // The second call may report fewer bytes than the first, and the size must match what was
  // written because the reader refuses trailing bytes.
  out->Shrink(attr.length);
  return 0;
}

}  // namespace

int32_t CERTIFICATE::CreateRequestForKey(const unsigned char *wrappedKey, uint32_t wrappedKeyLength,
                                         const unicode *subjectName, uint32_t signatureAlgorithm) {
  // Comes before the argument checks, so a call that fails early does not leave an earlier request
  // in place.
  FreeCSR();
  KTRACE("Entering CreateRequestForKey\n");
  if (wrappedKey == nullptr || wrappedKeyLength == 0 || subjectName == nullptr) return KRYN_E_BAD_PARAMETER;
  std::vector<unsigned char> subject;
  if (const int32_t rc = krynt::keys::EncodeSubject(subjectName, &subject); rc != 0) return rc;
  // `key` belongs to this session's context and is valid only while the session lives. Every
  // return below destroys both.
  krynt::keys::ProviderSession session;
  if (const int32_t rc = session.Open(); rc != 0) return rc;
  VEXA_HANDLE key = VEXA_NO_HANDLE;
  if (const int32_t rc = session.UnwrapKey(wrappedKey, wrappedKeyLength, &key); rc != 0) return rc;
  std::vector<unsigned char> public_key;
  {
    // The block limits how long the clear key exists: `info` is wiped at its end, before the
    // request is built. `rsa_key` is a view into `info`, so the public key must be copied out
    // inside the block.
    SecretBuffer info;
    if (const int32_t rc = ClearKey(session.context(), key, &info); rc != 0) return rc;
    std::span<const unsigned char> rsa_key;
    if (const int32_t rc = krynt::keys::ReadPrivateKeyInfo({info.data(), info.size()}, &rsa_key); rc != 0)
      return rc;
    if (const int32_t rc = PublicKeyOf(rsa_key, &public_key); rc != 0) return rc;
  }
  // Signs through the key object, not the clear bytes. The signature code is first checked here,
  // so an unsupported one fails only after the unwrap.
  const int32_t rc = CreateCSR(session.context(), signatureAlgorithm, public_key.data(),
                               static_cast<uint32_t>(public_key.size()), key, subject.data(),
                               static_cast<uint32_t>(subject.size()), &mCSR.data, &mCSR.length);
  KTRACE("Exiting CreateRequestForKey with ccode %d \n", rc);
  return rc;
}
