// `krynt req FILE`: every field of a PKCS#10 certification request (DER or
// PEM) in readable form: the decoder's fields, then the attribute types and
// the signature value, which the tool reads itself.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "asn1/dasn1.h"
#include "core/decode/der.h"
#include "core/decode/oid_text.h"
#include "core/decode/pkcs10_csr.h"
#include "core/frame/errors.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "tools/krynt/format.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

// Names of the attribute types a request usually carries, by OID text.
const char *AttributeName(const std::string &oid) {
  struct Entry {
    const char *oid;
    const char *name;
  };
  static constexpr Entry kNames[] = {
      {"{1 2 840 113549 1 9 2}", "unstructuredName"},
      {"{1 2 840 113549 1 9 7}", "challengePassword"},
      {"{1 2 840 113549 1 9 14}", "extensionRequest"},
      {"{1 3 6 1 4 1 311 2 1 14}", "msExtensionRequest"},
  };
  for (const Entry &e : kNames)
    if (oid == e.oid) return e.name;
  return "";
}

// Octets as "c5:3a:...", sixteen to a line.
void PrintOctets(const unsigned char *p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 16 == 0) std::printf("    ");
    std::printf("%02x%s", p[i], i + 1 == n ? "" : ":");
    if (i % 16 == 15 || i + 1 == n) std::printf("\n");
  }
}

void PrintExponent(const unsigned char *p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && p[i] == 0) ++i;
  if (n - i <= 8) {
    uint64_t v = 0;
    for (; i < n; ++i) v = (v << 8) | p[i];
    std::printf("exponent:            %llu (0x%llx)\n", static_cast<unsigned long long>(v),
                static_cast<unsigned long long>(v));
    return;
  }
  std::printf("exponent:            %zu octets\n", n);
  PrintOctets(p, n);
}

// The attribute types of the certificationRequestInfo's [0] field, each
// with the number of its values. The decoder has checked the elements in
// front of it; the attributes themselves are read with every bound checked.
void PrintAttributes(const unsigned char *info, std::size_t info_len) {
  using krynt::decode::Element;
  using krynt::decode::ReadElement;
  Element cri;
  if (!ReadElement(info, info_len, &cri)) return;
  const unsigned char *p = cri.contents;
  std::size_t left = cri.length;
  Element e{};
  for (int skip = 0; skip < 3; ++skip) {  // version, subject, subjectPKInfo
    if (!ReadElement(p, left, &e)) return;
    p += e.total;
    left -= e.total;
  }
  if (left == 0 || !ReadElement(p, left, &e) || e.tag != 0xA0) {
    std::printf("attributes:          field absent\n");
    return;
  }
  std::vector<std::string> lines;
  const unsigned char *a = e.contents;
  std::size_t a_left = e.length;
  Element attr, type, values, value;
  while (a_left > 0 && ReadElement(a, a_left, &attr)) {
    std::string line = "    ";
    if (attr.tag == 0x30 && ReadElement(attr.contents, attr.length, &type) && type.tag == 0x06) {
      unicode oid[krynt::decode::kOIDTextUnits];
      if (krynt::decode::ReadOIDText(type.start, type.total, oid, krynt::decode::kOIDTextUnits) == 0) {
        const std::string text = Utf8(oid);
        line += text;
        const char *name = AttributeName(text);
        if (*name != 0) line += std::string(" ") + name;
      } else {
        line += "(unprintable type)";
      }
      std::size_t count = 0;
      const std::size_t rest = attr.length - type.total;
      if (rest > 0 && ReadElement(type.start + type.total, rest, &values) && values.tag == 0x31) {
        const unsigned char *v = values.contents;
        std::size_t v_left = values.length;
        while (v_left > 0 && ReadElement(v, v_left, &value)) {
          ++count;
          v += value.total;
          v_left -= value.total;
        }
      }
      line += ", " + std::to_string(count) + (count == 1 ? " value" : " values");
    } else {
      line += "(malformed attribute)";
    }
    lines.push_back(line);
    a += attr.total;
    a_left -= attr.total;
  }
  std::printf("attributes:          %zu\n", lines.size());
  for (const std::string &l : lines) std::printf("%s\n", l.c_str());
}

void PrintError(const std::string &path, int32_t rc) {
  const ErrorInfo *info = FindError(rc);
  std::fprintf(stderr, "krynt req: %s: %d %s: %s\n", path.c_str(), rc, info != nullptr ? info->name : "",
               info != nullptr ? info->meaning : "");
}

}  // namespace

int RunReq(const Args &args) {
  std::vector<unsigned char> der;
  int exit_code = 0;
  if (!ReadSingleInput("req", args, kRequestLabels, &der, &exit_code)) return exit_code;
  PKCS10CSR csr;
  const int32_t rc = csr.DecodeCSR(der.data(), der.size());
  if (rc != 0) {
    PrintError(args[0], rc);
    // What the decoder read before it stopped.
    if (csr.GetSignatureAlgorithmOID()[0] != 0)
      std::fprintf(stderr, "signature algorithm: %s\n", Utf8(csr.GetSignatureAlgorithmOID()).c_str());
    if (csr.GetKeyAlgorithmOID()[0] != 0)
      std::fprintf(stderr, "key algorithm:       %s\n", Utf8(csr.GetKeyAlgorithmOID()).c_str());
    return 1;
  }

  std::printf("certification request: %zu bytes\n", der.size());
  std::printf("version:             %u (v%u)\n", csr.GetVersionNumber(), csr.GetVersionNumber() + 1);
  std::printf("subject:             %s\n", Utf8(csr.GetSubjectName()).c_str());
  std::printf("key algorithm:       rsaEncryption %s (type %u)\n", Utf8(csr.GetKeyAlgorithmOID()).c_str(),
              csr.GetKeyAlgorithmType());
  std::printf("key size:            %u bits\n", csr.GetKeySize());
  std::printf("modulus:             %u octets\n", csr.GetKeyModulusLen());
  PrintOctets(csr.GetKeyModulus(), csr.GetKeyModulusLen());
  PrintExponent(csr.GetKeyExponent(), csr.GetKeyExponentLen());

  // The decoder accepted the request, so its three parts split again.
  DASN1_entryBlock parts[3] = {};
  if (DASN1_decodePtrLen(der.data(), der.size(), parts, DASN1_SignedField) == 0) {
    PrintAttributes(parts[0].data, parts[0].length);
  }
  std::printf("signature algorithm: %s %s (type %u)\n", NameOr(SignatureAlgorithmName(csr.GetSignatureAlgorithmType()), "unknown"),
              Utf8(csr.GetSignatureAlgorithmOID()).c_str(), csr.GetSignatureAlgorithmType());
  if (parts[2].length != 0) {
    std::printf("signature:           %u octets\n", parts[2].length);
    PrintOctets(parts[2].data, parts[2].length);
  }
  return 0;
}

}  // namespace krynt::tool
