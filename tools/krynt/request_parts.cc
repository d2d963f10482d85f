/*
 * Splits a PKCS#10 request into its DER elements and checks its signature with the key it carries.
 * SplitRequest descends level by level, testing tags and child counts before it indexes, and
 * passes extension requests to ReadExtensions. The elements it stores point to the encoding, so
 * the caller's buffer must outlive the RequestParts. VerifyRequestSignature takes those parts,
 * fully split, and uses Wrap and AppendLength to encode new DER around them.
 */
#include "tools/krynt/request_parts.h"

#include <initializer_list>

#include "krynt_errors.h"
#include "krynt_verify.h"

namespace krynt::tool {
namespace {

// Appends the extensions of one attribute value to a list shared by all values. It stops at the
// first unsound entry, and those before it stay in the list.
bool ReadExtensions(const DerElement &value, std::vector<RequestExtension> *out) {
  std::vector<DerElement> list;
  if (value.identifier != 0x30 || !ReadDerChildren(value.content, value.length, &list)) return false;
  for (const DerElement &x : list) {
    std::vector<DerElement> f;
    if (x.identifier != 0x30 || !ReadDerChildren(x.content, x.length, &f) || f.size() < 2 || f.size() > 3)
      return false;
    RequestExtension ext;
    ext.id = f[0];
    // The critical flag is optional and defaults to false, so two fields mean OID and value, and
    // three put a one-octet BOOLEAN between them. The value is last in both forms, hence back().
    if (f.size() == 3) {
      if (f[1].identifier != 0x01 || f[1].length != 1) return false;
      ext.critical = f[1].content[0] != 0;
    }
    ext.value = f.back();
    if (ext.id.identifier != 0x06 || ext.value.identifier != 0x04) return false;
    out->push_back(ext);
  }
  return true;
}

// Writes a DER length: one octet below 128, otherwise an octet with the top bit set that holds the
// count of length octets, then those octets.
void AppendLength(std::vector<unsigned char> *out, std::size_t n) {
  if (n < 0x80) {
    out->push_back(static_cast<unsigned char>(n));
    return;
  }
  unsigned char octets[sizeof n];
  std::size_t k = 0;
  // Octets come out lowest first and are pushed in reverse. For 300 (0x12C) the array holds 2C 01
  // with k = 2, and the output is 82 01 2C.
  for (; n != 0; n >>= 8) octets[k++] = static_cast<unsigned char>(n);
  out->push_back(static_cast<unsigned char>(0x80 | k));
  while (k > 0) out->push_back(octets[--k]);
}

// An element of tag `tag` around the concatenated `parts`.
std::vector<unsigned char> Wrap(unsigned char tag, std::initializer_list<DerSpan> parts) {
  // The length precedes the contents and its own size depends on it, so the total is summed before
  // anything is copied.
  std::size_t n = 0;
  for (const DerSpan &s : parts) n += s.size;
  std::vector<unsigned char> out{tag};
  AppendLength(&out, n);
  for (const DerSpan &s : parts) out.insert(out.end(), s.data, s.data + s.size);
  return out;
}

// Borrows the vector's storage, so the vector must outlive the span and not grow meanwhile.
DerSpan Span(const std::vector<unsigned char> &v) { return {v.data(), v.size()}; }

}  // namespace

// Clears the output first and fills it as it goes, so after false it may hold some parts and
// should not be used.
bool SplitRequest(const unsigned char *p, std::size_t n, RequestParts *out) {
  *out = RequestParts{};
  DerElement outer;
  std::vector<DerElement> top, info;
  // Refusing an empty BIT STRING here is what lets later code read content[0] and subtract 1 from
  // the length.
  if (!ReadDer(p, n, &outer) || outer.identifier != 0x30 || !ReadDerChildren(outer.content, outer.length, &top) ||
      top.size() != 3 || top[0].identifier != 0x30 || top[1].identifier != 0x30 || top[2].identifier != 0x03 ||
      top[2].length == 0)
    return false;
  out->info = top[0];
  out->signature_algorithm = top[1];
  out->signature = top[2];
  // The info holds version, subject and key, then optionally the attributes, hence three or four
  // children.
  if (!ReadDerChildren(top[0].content, top[0].length, &info) || info.size() < 3 || info.size() > 4 ||
      info[1].identifier != 0x30 || info[2].identifier != 0x30)
    return false;
  out->subject = info[1];
  out->public_key = info[2];
  std::vector<DerElement> spki, algorithm;
  if (!ReadDerChildren(info[2].content, info[2].length, &spki) || spki.size() != 2 ||
      spki[0].identifier != 0x30 || !ReadDerChildren(spki[0].content, spki[0].length, &algorithm) ||
      algorithm.empty() || algorithm[0].identifier != 0x06)
    return false;
  out->public_key_algorithm = algorithm[0];
  if (info.size() < 4) return true;
  // 0xA0 is the constructed context tag [0].
  if (info[3].identifier != 0xA0) return false;
  out->has_attributes = true;
  std::vector<DerElement> attributes;
  if (!ReadDerChildren(info[3].content, info[3].length, &attributes)) return false;
  for (const DerElement &a : attributes) {
    RequestAttribute attr;
    std::vector<DerElement> f;
    // The order of the tests matters: f[0] and f[1] are read only once the size is known to be 2.
    // An attribute that fails is recorded, not a reason to refuse the request.
    attr.well_formed = a.identifier == 0x30 && ReadDerChildren(a.content, a.length, &f) && f.size() == 2 &&
                       f[0].identifier == 0x06 && f[1].identifier == 0x31 &&
                       ReadDerChildren(f[1].content, f[1].length, &attr.values);
    if (attr.well_formed) {
      attr.type = f[0];
      if (OidDotted(attr.type.content, attr.type.length) == kExtensionRequestOid)
        for (const DerElement &v : attr.values)
          if (!ReadExtensions(v, &out->extensions)) out->extensions_well_formed = false;
    } else {
      // The last test may fail after some values were stored; clearing them keeps a malformed
      // entry empty.
      attr.values.clear();
    }
    out->attributes.push_back(attr);
  }
  return true;
}

// The library verifies a signature under the key of a certificate. The
// request's key is put into a certificate of its own for that: the request's
// subject as issuer and subject, its key, and an empty signature that
// nothing reads, since the certificate only carries the key to the check.
int32_t VerifyRequestSignature(const RequestParts &parts, uint32_t algorithm) {
  // Complete elements: the INTEGER 1, a UTCTime of 13 characters, and a BIT STRING holding only
  // its unused-bits octet.
  static const unsigned char kSerial[] = {0x02, 0x01, 0x01};
  static const unsigned char kTime[] = {0x17, 0x0D, '7', '0', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', 'Z'};
  static const unsigned char kNoSignature[] = {0x03, 0x01, 0x00};
  const DerSpan time{kTime, sizeof kTime};
  const std::vector<unsigned char> validity = Wrap(0x30, {time, time});
  // Fields in the order X.509 fixes: serial, signature algorithm, issuer, validity, subject, key.
  // Leaving out the version field means v1, which needs no extensions.
  const std::vector<unsigned char> tbs =
      Wrap(0x30, {{kSerial, sizeof kSerial}, Whole(parts.signature_algorithm), Whole(parts.subject), Span(validity),
                  Whole(parts.subject), Whole(parts.public_key)});
  const std::vector<unsigned char> carrier =
      Wrap(0x30, {Span(tbs), Whole(parts.signature_algorithm), {kNoSignature, sizeof kNoSignature}});
  const DerSpan info = Whole(parts.info);
  // The signature's octets after the unused-bits octet (none are unused in
  // an RSA signature).
  const DerElement &sig = parts.signature;
  // The sizes are tested before the casts below, which would otherwise cut them to 32 bits without
  // notice. The info goes in with its header, because the signature covers the whole encoded
  // element.
  if (sig.length < 1 || sig.content[0] != 0 || info.size > UINT32_MAX || sig.length - 1 > UINT32_MAX ||
      carrier.size() > UINT32_MAX)
    return KRYN_E_DECODE;
  return KRYNT_VerifySignatureWithCertificate(info.data, static_cast<uint32_t>(info.size), algorithm,
                                              sig.content + 1, static_cast<uint32_t>(sig.length - 1), carrier.data(),
                                              static_cast<uint32_t>(carrier.size()));
}

}  // namespace krynt::tool
