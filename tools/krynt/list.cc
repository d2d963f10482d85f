// `krynt list FILE... [--json]`: puts the certificates of every file (a
// certificate or a PKCS#7 bundle in DER, or every CERTIFICATE and PKCS7 block
// of PEM text) into one list, sorts it into a chain and prints each
// certificate's subject and issuer, end entity first. When the certificates
// do not form one chain the order reached is printed and the exit status is 1.
#include <cstdio>
#include <string>
#include <vector>

#include "krynt_decode.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "tools/krynt/format.h"
#include "tools/krynt/json.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

// One certificate of the list as the library decodes it.
struct Listed {
  int32_t rc = 0;
  const unsigned char *serial = nullptr;
  uint32_t serial_length = 0;
  const unicode *subject = nullptr;
  const unicode *issuer = nullptr;
};

// The certificate-list and certificate contexts of the verb.
class Contexts {
 public:
  Contexts() = default;
  ~Contexts() {
    if (list_ != 0) KRYNT_x509CertListFreeContext(list_);
    if (cert_ != 0) KRYNT_x509FreeContext(cert_);
  }
  Contexts(const Contexts &) = delete;
  Contexts &operator=(const Contexts &) = delete;

  int32_t Create() {
    int32_t rc = KRYNT_x509CertListCreateContext(&list_);
    if (rc != 0) {
      list_ = 0;
      return rc;
    }
    rc = KRYNT_x509CreateContext(&cert_);
    if (rc != 0) cert_ = 0;
    return rc;
  }
  uint32_t list() const { return list_; }

  // Certificate `index` of the list, decoded; its texts stay valid until
  // the next call.
  Listed At(uint32_t index) {
    Listed out;
    const unsigned char *der = nullptr;
    uint32_t length = 0;
    out.rc = KRYNT_x509CertListGetCertInfo(list_, index, &der, &length);
    if (out.rc == 0)
      out.rc = KRYNT_x509DecodeCertificate(cert_, der, length, nullptr, nullptr, nullptr, nullptr, &out.serial,
                                           &out.serial_length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           &out.subject, &out.issuer, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr);
    return out;
  }

 private:
  uint32_t list_ = 0;
  uint32_t cert_ = 0;
};

uint32_t Count(uint32_t list) {
  uint32_t n = 0;
  return KRYNT_x509CertListGetListInfo(list, &n) == 0 ? n : 0;
}

void PrintText(Contexts &c) {
  const uint32_t n = Count(c.list());
  for (uint32_t i = 0; i < n; ++i) {
    const Listed cert = c.At(i);
    if (cert.rc != 0) {
      std::printf("%u: not readable: %s\n", i, DescribeError(cert.rc).c_str());
      continue;
    }
    std::printf("%u: subject: %s\n", i, Utf8(cert.subject).c_str());
    std::printf("   issuer:  %s\n", Utf8(cert.issuer).c_str());
  }
}

// The list in its order and the verdict of the sort: "chain" true, or false
// with the sort's error.
void PrintJson(Contexts &c, int32_t sort_rc, const std::string &message) {
  Json j;
  j.BeginObject().Key("certificates").BeginArray();
  const uint32_t n = Count(c.list());
  for (uint32_t i = 0; i < n; ++i) {
    const Listed cert = c.At(i);
    j.BeginObject().Field("position", i);
    if (cert.rc != 0) {
      j.Key("error").BeginObject().Field("code", cert.rc).Field("name", KRYNT_ErrorName(cert.rc)).EndObject();
    } else {
      j.Field("subject", Utf8(cert.subject)).Field("issuer", Utf8(cert.issuer));
      j.HexField("serial", cert.serial, cert.serial_length);
    }
    j.EndObject();
  }
  j.EndArray().Field("count", n).Field("chain", sort_rc == 0).Key("error");
  if (sort_rc == 0) {
    j.Null();
  } else {
    j.BeginObject().Field("code", sort_rc).Field("name", KRYNT_ErrorName(sort_rc)).Field("message", message);
    j.EndObject();
  }
  j.EndObject().Print();
}

int Fail(bool json, int32_t rc, const std::string &message) {
  return Failure(json, rc, message);
}

}  // namespace

int RunList(const Args &given) {
  Args args = given;
  const bool json = TakeJsonFlag(&args);
  if (args.empty()) {
    std::fprintf(stderr, "usage: krynt list FILE... [--json]\n");
    return 2;
  }
  Contexts c;
  int32_t rc = c.Create();
  if (rc != 0) return Fail(json, rc, DescribeError(rc));
  for (const std::string &path : args) {
    std::vector<Input> inputs;
    std::string error;
    if (!ReadInputs(path, kCertificateListLabels, &inputs, &error))
      return Fail(json, error.rfind("cannot open", 0) == 0 ? KRYN_E_FILE_OPEN : KRYN_E_BAD_FORMAT, error);
    // Each block of a PEM bundle: a certificate or a PKCS#7 bundle.
    for (const Input &in : inputs) {
      if (in.der.size() > UINT32_MAX) return Fail(json, KRYN_E_BAD_PARAMETER, path + " is too large");
      rc = KRYNT_x509CertListModify(c.list(), in.der.data(), static_cast<uint32_t>(in.der.size()),
                                    KRYN_CERTLIST_ADD, nullptr);
      if (rc != 0) return Fail(json, rc, path + ": " + DescribeError(rc));
    }
  }
  rc = KRYNT_x509CertListModify(c.list(), nullptr, 0, KRYN_CERTLIST_SORT, nullptr);
  const std::string message = rc != 0 ? "the certificates do not form one chain: " + DescribeError(rc) : "";
  if (rc != 0) std::fprintf(stderr, "krynt list: %s; order reached:\n", message.c_str());
  if (json) {
    PrintJson(c, rc, message);
  } else {
    PrintText(c);
  }
  return rc == 0 ? 0 : 1;
}

}  // namespace krynt::tool
