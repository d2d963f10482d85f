// `krynt req FILE [--json]`: every field of a PKCS#10 certification request
// (DER or PEM) in readable form: the decoder's fields, then the attribute
// types and the signature value, which the tool reads itself. The --json
// form adds the attributes' values, the requested extensions and whether
// the signature verifies under the request's own key.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "krynt_decode.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "krynt_request.h"
#include "krynt_x509.h"
#include "tools/krynt/cert_read.h"
#include "tools/krynt/der.h"
#include "tools/krynt/key_types.h"
#include "tools/krynt/extension_text.h"
#include "tools/krynt/format.h"
#include "tools/krynt/json.h"
#include "tools/krynt/name_parts_json.h"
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
  // A type outside the table is not an error: PrintAttributes tests for null and prints the OID
  // without a name.
  return nullptr;
}

constexpr const char *kChallengePasswordOid = "1.2.840.113549.1.9.7";

// Octets as "c5:3a:...", sixteen to a line.
void PrintOctets(const unsigned char *p, std::size_t n) {
  // With 18 octets the line ends after i = 15, still with its colon, and again after i = 17, the
  // last octet, which has none. With n = 0 nothing is printed, not even a newline.
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 16 == 0) std::printf("    ");
    std::printf("%02x%s", p[i], i + 1 == n ? "" : ":");
    if (i % 16 == 15 || i + 1 == n) std::printf("\n");
  }
}

// The value of an unsigned INTEGER's contents, or false past 64 bits.
bool SmallUnsigned(const unsigned char *p, std::size_t n, uint64_t *out) {
  // Leading zeros are skipped before the width test, because DER puts a 00 in front of a positive
  // INTEGER whose top bit is set. A 64-bit value may thus take nine octets and still fit.
  std::size_t i = 0;
  while (i < n && p[i] == 0) ++i;
  // The output is left unset here, so callers may read it only after true.
  if (n - i > 8) return false;
  uint64_t v = 0;
  // Big-endian: the contents 01 00 01 give 1, then 256, then 65537.
  for (; i < n; ++i) v = (v << 8) | p[i];
  *out = v;
  return true;
}

// Prints the exponent as a number when it fits 64 bits and falls back to an octet dump when it
// does not, so a very large one is still shown in full.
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

// One attribute of the request as the library reads it, with its values
// split into their elements.
struct Attribute {
  std::string oid;  // library OID text
  std::vector<DerElement> values;
};

// One requested extension.
struct Extension {
  std::string oid;  // dotted
  uint32_t kind = 0;  // the library's classification (KRYN_EXT_)
  bool critical = false;
  const unsigned char *value = nullptr;
  std::size_t length = 0;
  bool has_text = false;
  std::string text;  // its readable value, from the library's decoding of it
};

// The attributes and requested extensions of the decoded request on `h`.
void ReadParts(uint32_t h, const KRYN_RequestInfo &info, std::vector<Attribute> *attributes,
               std::vector<Extension> *extensions) {
  for (uint32_t i = 0; i < info.attributeCount; ++i) {
    KRYN_RequestAttribute a{};
    a.size = sizeof a;
    if (KRYNT_RequestAttributeAt(h, i, &a) != 0) break;
    Attribute out;
    out.oid = Utf8(a.oid);
    (void)ReadDerChildren(a.values, a.valuesLength, &out.values);
    attributes->push_back(std::move(out));
  }
  // Each requested extension is decoded on a certificate context of its
  // own, as a certificate's would be, and its text read from the results.
  uint32_t decoder = 0;
  if (info.extensionCount != 0 && KRYNT_x509CreateContext(&decoder) != 0) decoder = 0;
  for (uint32_t i = 0; i < info.extensionCount; ++i) {
    KRYN_ExtensionInfo x{};
    x.size = sizeof x;
    const bool decoded = decoder != 0 && KRYNT_RequestDecodeExtension(h, i, decoder, &x) == 0;
    if (!decoded && KRYNT_RequestExtensionAt(h, i, &x) != 0) break;
    Extension e{DottedOid(Utf8(x.oid)), x.kind, x.critical != 0, x.value, x.valueLength, false, {}};
    if (decoded) e.has_text = ExtensionText(decoder, x.type, &e.text);
    extensions->push_back(std::move(e));
  }
  if (decoder != 0) KRYNT_x509FreeContext(decoder);
}

// The attribute types of the certificationRequestInfo's [0] field, each
// with the number of its values.
void PrintAttributes(const KRYN_RequestInfo &info, const std::vector<Attribute> &attributes) {
  if (info.attributesPresent == 0) {
    std::printf("attributes:          field absent\n");
    return;
  }
  std::printf("attributes:          %zu\n", attributes.size());
  for (const Attribute &a : attributes) {
    const char *name = AttributeName(DottedOid(a.oid));
    const std::size_t count = a.values.size();
    std::printf("    %s%s%s, %zu %s\n", a.oid.empty() ? "(unprintable type)" : a.oid.c_str(), name != nullptr ? " " : "",
                name != nullptr ? name : "", count, count == 1 ? "value" : "values");
  }
}

// The text of a string value (DirectoryString and the like), or false.
bool StringValue(const DerElement &v, std::string *out) {
  switch (v.identifier) {
    // UTF8String, PrintableString, T61String, IA5String and VisibleString, whose octets are copied
    // without conversion. BMPString (0x1E) uses two octets per character, so it falls to the
    // default and appears only as DER.
    case 0x0C: case 0x13: case 0x14: case 0x16: case 0x1A:
      out->assign(reinterpret_cast<const char *>(v.content), v.length);
      return true;
    default: return false;
  }
}

void JsonAttributes(Json &j, const KRYN_RequestInfo &info, const std::vector<Attribute> &attributes,
                    const std::vector<Extension> &extensions) {
  j.Field("attributes_present", info.attributesPresent != 0).Key("attributes").BeginArray();
  for (const Attribute &a : attributes) {
    // The library refuses a request whose attributes are not an OID and a SET each.
    j.BeginObject().Field("well_formed", true);
    const std::string oid = DottedOid(a.oid);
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
        j.HexField("der", v.content - v.header, v.header + v.length);
        if (StringValue(v, &text)) j.Field("text", text);
      }
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
  }
  j.EndArray();
  j.Field("extensions_well_formed", info.extensionsWellFormed != 0).Key("extensions").BeginArray();
  for (const Extension &x : extensions) {
    j.BeginObject().Field("oid", x.oid).Field("name", RequestExtensionName(x.kind, x.oid)).Field("critical", x.critical);
    j.HexField("value", x.value, x.length);
    if (x.has_text) j.Field("text", x.text);
    j.EndObject();
  }
  j.EndArray();
}

void PrintJson(const std::vector<unsigned char> &der, uint32_t h, const KRYN_RequestInfo &info) {
  std::vector<Attribute> attributes;
  std::vector<Extension> extensions;
  ReadParts(h, info, &attributes, &extensions);
  Json j;
  j.BeginObject().Field("size", uint64_t{der.size()}).Field("version", info.version);
  j.Field("subject", Utf8(info.subject));
  JsonNameParts(j, "subject_parts", info.subjectName, info.subjectNameLength);
  j.Key("public_key").BeginObject();
  j.Field("algorithm", KeyAlgorithmName(info.keyAlgorithmType))
      .Field("oid", DottedOid(Utf8(info.keyAlgorithmOID)))
      .Field("bits", info.keySize)
      .HexField("modulus", info.modulus, info.modulusLength);
  uint64_t exponent = 0;
  if (SmallUnsigned(info.exponent, info.exponentLength, &exponent))
    j.Field("exponent", exponent);
  else
    j.Key("exponent").Null();
  j.HexField("exponent_hex", info.exponent, info.exponentLength);
  j.EndObject();
  j.Key("signature_algorithm").BeginObject();
  j.Field("name", SignatureAlgorithmName(info.signatureAlgorithmType))
      .Field("oid", DottedOid(Utf8(info.signatureAlgorithmOID)))
      .Field("type", info.signatureAlgorithmType);
  j.EndObject();
  JsonAttributes(j, info, attributes, extensions);
  j.HexField("signature", info.signature, info.signatureLength);
  const int32_t rc = KRYNT_RequestVerifySignature(h);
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
  // Either lookup is tested for null, because appending a null pointer to a std::string is
  // undefined.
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
    return InputFailure(json, error);
  }
  uint32_t h = 0;
  KRYN_RequestInfo info{};
  info.size = sizeof info;
  int32_t rc = KRYNT_RequestCreateContext(&h);
  if (rc == 0) rc = KRYNT_RequestDecode(h, der.data(), static_cast<uint32_t>(der.size()), &info);
  if (rc != 0) {
    const std::string line = ErrorLine(args[0], rc);
    std::fprintf(stderr, "krynt req: %s\n", line.c_str());
    // What the decoder read before it stopped.
    if (info.signatureAlgorithmOID != nullptr)
      std::fprintf(stderr, "signature algorithm: %s\n", Utf8(info.signatureAlgorithmOID).c_str());
    if (info.keyAlgorithmOID != nullptr)
      std::fprintf(stderr, "key algorithm:       %s\n", Utf8(info.keyAlgorithmOID).c_str());
    if (json) PrintJsonError(rc, line);
    KRYNT_RequestFreeContext(h);
    return 1;
  }
  if (json) {
    PrintJson(der, h, info);
    KRYNT_RequestFreeContext(h);
    return 0;
  }
  std::vector<Attribute> attributes;
  std::vector<Extension> extensions;
  ReadParts(h, info, &attributes, &extensions);

  std::printf("certification request: %zu bytes\n", der.size());
  std::printf("version:             %u (v%u)\n", info.version, info.version + 1);
  std::printf("subject:             %s\n", Utf8(info.subject).c_str());
  std::printf("key algorithm:       %s %s (type %u)\n", KeyAlgorithmName(info.keyAlgorithmType), Utf8(info.keyAlgorithmOID).c_str(),
              info.keyAlgorithmType);
  std::printf("key size:            %u bits\n", info.keySize);
  std::printf("modulus:             %u octets\n", info.modulusLength);
  PrintOctets(info.modulus, info.modulusLength);
  PrintExponent(info.exponent, info.exponentLength);
  PrintAttributes(info, attributes);
  std::printf("signature algorithm: %s %s (type %u)\n",
              NameOr(SignatureAlgorithmName(info.signatureAlgorithmType), "unknown"),
              Utf8(info.signatureAlgorithmOID).c_str(), info.signatureAlgorithmType);
  if (info.signatureLength > 0) {
    std::printf("signature:           %u octets\n", info.signatureLength);
    PrintOctets(info.signature, info.signatureLength);
  }
  const int32_t verified = KRYNT_RequestVerifySignature(h);
  KRYNT_RequestFreeContext(h);
  if (verified == 0)
    std::printf("signature verifies:  yes, under the request's key\n");
  else
    std::printf("signature verifies:  no (%s)\n", DescribeError(verified).c_str());
  return 0;
}

}  // namespace krynt::tool
