#include "tools/krynt/cert_names.h"

#include "krynt_decode.h"
#include "krynt_errors.h"
#include "tools/krynt/text.h"

namespace krynt::tool {

CertNames DescribeCertificate(const std::vector<unsigned char> &der) {
  CertNames names;
  uint32_t handle = 0;
  if (der.size() > UINT32_MAX) {
    names.code = KRYN_E_BAD_PARAMETER;
    return names;
  }
  if (const int32_t rc = KRYNT_x509CreateContext(&handle); rc != 0) {
    names.code = rc;
    return names;
  }
  const unsigned char *serial = nullptr;
  uint32_t serial_len = 0;
  const unicode *subject = nullptr, *issuer = nullptr;
  names.code = KRYNT_x509DecodeCertificate(handle, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr, nullptr,
                                  nullptr, &serial, &serial_len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  &subject, &issuer, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr);
  if (names.code == 0) {
    names.subject = Utf8(subject);
    names.issuer = Utf8(issuer);
    if (serial != nullptr) names.serial.assign(serial, serial + serial_len);
    KRYNT_KEY_INFO key{};
    key.size = sizeof key;
    if (KRYNT_x509GetKeyInfo(handle, &key) == 0) {
      names.key_algorithm = key.keyAlgorithm;
      names.key_bits = key.keyBits;
    }
  }
  KRYNT_x509FreeContext(handle);
  return names;
}

}  // namespace krynt::tool

namespace krynt::tool {

int32_t InputErrorCode(const std::string &message) {
  return message.rfind("cannot open ", 0) == 0 || message.rfind("cannot read ", 0) == 0 ? KRYN_E_FILE_OPEN
                                                                                      : KRYN_E_BAD_FORMAT;
}

}  // namespace krynt::tool
