// `krynt req FILE [--json]`: every field of a PKCS#10 certification request
// (DER or PEM) in readable form: the decoder's fields, then the attribute
// types and the signature value, which the tool reads itself. The --json
// form adds the attributes' values, the requested extensions and whether
// the signature verifies under the request's own key.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/decode/pkcs10_csr.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "krynt_x509.h"
#include "tools/krynt/der.h"
#include "tools/krynt/key_types.h"
#include "tools/krynt/extension_text.h"
#include "tools/krynt/format.h"
#include "tools/krynt/json.h"
#include "tools/krynt/request_parts.h"
#include "tools/krynt/text.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

// Names of the attribute types a request usually carries, by dotted OID.
const char *AttributeName(const std::string &oid) {
  struct Entry {
    const char *oid;
    const char *name;
  };
  static constexpr Entry kNames[] = {
      {"1.2.840.113549.1.9.2", "unstructuredName"},
      {"1.2.840.113549.1.9.7", "challengePassword"},
      {"1.2.840.113549.1.9.14", "extensionRequest"},
      {"1.3.6.1.4.1.311.2.1.14", "msExtensionRequest"},
  };
  for (const Entry &e : kNames)
    if (oid == e.oid) return e.name;
  return nullptr;
}

constexpr const char *kChallengePasswordOid = "1.2.840.113549.1.9.7";

// Octets as "c5:3a:...", sixteen to a line.
void PrintOctets(const unsigned char *p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 16 == 0) std::printf("    ");
    std::printf("%02x%s", p[i], i + 1 == n ? "" : ":");
    if (i % 16 == 15 || i + 1 == n) std::printf("\n");
  }
}

// The value of an unsigned INTEGER's contents, or false past 64 bits.
bool SmallUnsigned(const unsigned char *p, std::size_t n, uint64_t *out) {
  std::size_t i = 0;
  while (i < n && p[i] == 0) ++i;
  if (n - i > 8) return false;
  uint64_t v = 0;
  for (; i < n; ++i) v = (v << 8) | p[i];
  *out = v;
  return true;
}

void PrintExponent(const unsigned char *p, std::size_t n) {
  uint64_t v = 0;
  if (SmallUnsigned(p, n, &v)) {
    std::printf("exponent:            %llu (0x%llx)\n", static_cast<unsigned long long>(v),
                static_cast<unsigned long long>(v));
    return;
  }
  std::printf("exponent:            %zu octets\n", n);
  PrintOctets(p, n);
}

// The attribute types of the certificationRequestInfo's [0] field, each
// with the number of its values.
void PrintAttributes(const RequestParts &parts) {
  if (!parts.has_attributes) {
    std::printf("attributes:          field absent\n");
    return;
  }
  std::printf("attributes:          %zu\n", parts.attributes.size());
  for (const RequestAttribute &a : parts.attributes) {
    if (!a.well_formed) {
      std::printf("    (malformed attribute)\n");
      continue;
    }
    const std::string text = OidBraced(a.type.content, a.type.length);
    const char *name = AttributeName(OidDotted(a.type.content, a.type.length));
    const std::size_t count = a.values.size();
    std::printf("    %s%s%s, %zu %s\n", text.empty() ? "(unprintable type)" : text.c_str(), name != nullptr ? " " : "",
                name != nullptr ? name : "", count, count == 1 ? "value" : "values");
  }
}

// The text of a string value (DirectoryString and the like), or false.
bool StringValue(const DerElement &v, std::string *out) {
  switch (v.identifier) {
    case 0x0C: case 0x13: case 0x14: case 0x16: case 0x1A:
      out->assign(reinterpret_cast<const char *>(v.content), v.length);
      return true;
    default: return false;
  }
}

void JsonAttributes(Json &j, const RequestParts &parts) {
  j.Field("attributes_present", parts.has_attributes).Key("attributes").BeginArray();
  for (const RequestAttribute &a : parts.attributes) {
    j.BeginObject().Field("well_formed", a.well_formed);
    if (a.well_formed) {
      const std::string oid = OidDotted(a.type.content, a.type.length);
      j.Field("oid", oid).Field("name", AttributeName(oid));
      // A challenge password is not echoed: only its length is shown.
      const bool secret = oid == kChallengePasswordOid;
      j.Key("values").BeginArray();
      for (const DerElement &v : a.values) {
        j.BeginObject().Field("tag", uint32_t{v.identifier}).Field("length", uint64_t{v.length});
        std::string text;
        if (secret) {
          j.Field("redacted", true);
        } else {
          const DerSpan whole = Whole(v);
          j.HexField("der", whole.data, whole.size);
          if (StringValue(v, &text)) j.Field("text", text);
        }
        j.EndObject();
      }
      j.EndArray();
    }
    j.EndObject();
  }
  j.EndArray();
  j.Field("extensions_well_formed", parts.extensions_well_formed).Key("extensions").BeginArray();
  for (const RequestExtension &x : parts.extensions) {
    const std::string oid = OidDotted(x.id.content, x.id.length);
    j.BeginObject().Field("oid", oid).Field("name", ExtensionName(oid)).Field("critical", x.critical);
    j.HexField("value", x.value.content, x.value.length);
    std::string text;
    if (ExtensionText(oid, x.value.content, x.value.length, &text)) j.Field("text", text);
    j.EndObject();
  }
  j.EndArray();
}

void PrintJson(const std::vector<unsigned char> &der, const PKCS10CSR &csr, const RequestParts &parts) {
  Json j;
  j.BeginObject().Field("size", uint64_t{der.size()}).Field("version", csr.GetVersionNumber());
  j.Field("subject", Utf8(csr.GetSubjectName()));
  j.Key("public_key").BeginObject();
  j.Field("algorithm", KeyAlgorithmName(csr.GetKeyAlgorithmType()))
      .Field("oid", OidDotted(parts.public_key_algorithm.content, parts.public_key_algorithm.length))
      .Field("bits", csr.GetKeySize())
      .HexField("modulus", csr.GetKeyModulus(), csr.GetKeyModulusLen());
  uint64_t exponent = 0;
  if (SmallUnsigned(csr.GetKeyExponent(), csr.GetKeyExponentLen(), &exponent))
    j.Field("exponent", exponent);
  else
    j.Key("exponent").Null();
  j.HexField("exponent_hex", csr.GetKeyExponent(), csr.GetKeyExponentLen());
  j.EndObject();
  std::vector<DerElement> algorithm;
  std::string signature_oid;
  if (ReadDerChildren(parts.signature_algorithm.content, parts.signature_algorithm.length, &algorithm) &&
      !algorithm.empty() && algorithm[0].identifier == 0x06)
    signature_oid = OidDotted(algorithm[0].content, algorithm[0].length);
  j.Key("signature_algorithm").BeginObject();
  j.Field("name", SignatureAlgorithmName(csr.GetSignatureAlgorithmType()))
      .Field("oid", signature_oid)
      .Field("type", csr.GetSignatureAlgorithmType());
  j.EndObject();
  JsonAttributes(j, parts);
  const DerElement &sig = parts.signature;
  j.HexField("signature", sig.content + 1, sig.length - 1);
  const int32_t rc = VerifyRequestSignature(parts, csr.GetSignatureAlgorithmType());
  j.Field("signature_valid", rc == 0);
  if (rc != 0) {
    j.Key("signature_check").BeginObject();
    j.Field("code", rc).Field("name", KRYNT_ErrorName(rc)).Field("message", KRYNT_ErrorMeaning(rc));
    j.EndObject();
  }
  j.EndObject().Print();
}

// "krynt req: FILE: -1217 KRYN_E_...: meaning".
std::string ErrorLine(const std::string &path, int32_t rc) {
  const char *name = KRYNT_ErrorName(rc);
  const char *meaning = KRYNT_ErrorMeaning(rc);
  return path + ": " + std::to_string(rc) + " " + (name != nullptr ? name : "") + ": " +
         (meaning != nullptr ? meaning : "");
}

}  // namespace

int RunReq(const Args &given) {
  Args args = given;
  const bool json = TakeJsonFlag(&args);
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: krynt req FILE [--json]\n");
    return 2;
  }
  std::vector<unsigned char> der;
  std::string error;
  if (!ReadInput(args[0], kRequestLabels, &der, &error)) {
    std::fprintf(stderr, "krynt req: %s\n", error.c_str());
    if (json) PrintJsonError(error.rfind("cannot open", 0) == 0 ? KRYN_E_FILE_OPEN : KRYN_E_BAD_FORMAT, error);
    return 1;
  }
  PKCS10CSR csr;
  RequestParts parts;
  int32_t rc = csr.DecodeCSR(der.data(), der.size());
  // The decoder accepted the request, so its parts split again.
  if (rc == 0 && !SplitRequest(der.data(), der.size(), &parts)) rc = KRYN_E_DECODE;
  if (rc != 0) {
    const std::string line = ErrorLine(args[0], rc);
    std::fprintf(stderr, "krynt req: %s\n", line.c_str());
    // What the decoder read before it stopped.
    if (csr.GetSignatureAlgorithmOID()[0] != 0)
      std::fprintf(stderr, "signature algorithm: %s\n", Utf8(csr.GetSignatureAlgorithmOID()).c_str());
    if (csr.GetKeyAlgorithmOID()[0] != 0)
      std::fprintf(stderr, "key algorithm:       %s\n", Utf8(csr.GetKeyAlgorithmOID()).c_str());
    if (json) PrintJsonError(rc, line);
    return 1;
  }
  if (json) {
    PrintJson(der, csr, parts);
    return 0;
  }

  std::printf("certification request: %zu bytes\n", der.size());
  std::printf("version:             %u (v%u)\n", csr.GetVersionNumber(), csr.GetVersionNumber() + 1);
  std::printf("subject:             %s\n", Utf8(csr.GetSubjectName()).c_str());
  std::printf("key algorithm:       %s %s (type %u)\n", KeyAlgorithmName(csr.GetKeyAlgorithmType()),
              Utf8(csr.GetKeyAlgorithmOID()).c_str(), csr.GetKeyAlgorithmType());
  std::printf("key size:            %u bits\n", csr.GetKeySize());
  std::printf("modulus:             %u octets\n", csr.GetKeyModulusLen());
  PrintOctets(csr.GetKeyModulus(), csr.GetKeyModulusLen());
  PrintExponent(csr.GetKeyExponent(), csr.GetKeyExponentLen());
  PrintAttributes(parts);
  std::printf("signature algorithm: %s %s (type %u)\n",
              NameOr(SignatureAlgorithmName(csr.GetSignatureAlgorithmType()), "unknown"),
              Utf8(csr.GetSignatureAlgorithmOID()).c_str(), csr.GetSignatureAlgorithmType());
  const DerElement &sig = parts.signature;
  if (sig.length > 1) {
    std::printf("signature:           %zu octets\n", sig.length - 1);
    PrintOctets(sig.content + 1, sig.length - 1);
  }
  const int32_t verified = VerifyRequestSignature(parts, csr.GetSignatureAlgorithmType());
  if (verified == 0)
    std::printf("signature verifies:  yes, under the request's key\n");
  else
    std::printf("signature verifies:  no (%s)\n", DescribeError(verified).c_str());
  return 0;
}

}  // namespace krynt::tool
