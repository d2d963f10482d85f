// `krynt list FILE...`: puts the certificates of every file (a certificate
// or a PKCS#7 bundle in DER, or every CERTIFICATE and PKCS7 block of PEM
// text) into one list, sorts it into a chain and prints each certificate's
// subject and issuer, end entity first.
#include <cstdio>
#include <string>
#include <vector>

#include "core/decode/cx509_list.h"
#include "core/frame/errors.h"
#include "core/text/unicode.h"
#include "krynt_decode.h"
#include "krynt_errors.h"
#include "tools/krynt/format.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

void Print(const CX509List &list) {
  for (uint32_t i = 0; i < list.Count(); ++i) {
    const CX509 *cert = list.GetCert(i);
    std::printf("%u: subject: %s\n", i, Utf8(cert->GetSubjectName()).c_str());
    std::printf("   issuer:  %s\n", Utf8(cert->GetIssuerName()).c_str());
  }
}

}  // namespace

int RunList(const Args &args) {
  if (args.empty()) {
    std::fprintf(stderr, "usage: krynt list FILE...\n");
    return 2;
  }
  CX509List list;
  for (const std::string &path : args) {
    std::vector<Input> inputs;
    std::string error;
    if (!ReadInputs(path, kCertificateListLabels, &inputs, &error)) {
      std::fprintf(stderr, "krynt list: %s\n", error.c_str());
      return 1;
    }
    // Each block of a PEM bundle: a certificate or a PKCS#7 bundle.
    for (const Input &in : inputs) {
      if (in.der.size() > UINT32_MAX) {
        std::fprintf(stderr, "krynt list: %s is too large\n", path.c_str());
        return 1;
      }
      const int32_t rc = list.Modify(in.der.data(), static_cast<uint32_t>(in.der.size()), KRYN_CERTLIST_ADD, nullptr);
      if (rc != 0) {
        std::fprintf(stderr, "krynt list: %s: %s\n", path.c_str(), DescribeError(rc).c_str());
        return 1;
      }
    }
  }
  const int32_t rc = list.Modify(nullptr, 0, KRYN_CERTLIST_SORT, nullptr);
  if (rc != 0) {
    std::fprintf(stderr, "krynt list: the certificates do not form one chain: %s; order reached:\n",
                 DescribeError(rc).c_str());
    Print(list);
    return 1;
  }
  Print(list);
  return 0;
}

}  // namespace krynt::tool
