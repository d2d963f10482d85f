// ExtKeyUsageSyntax (2.5.29.37) ::= SEQUENCE SIZE (1..MAX) OF KeyPurposeId
#include <vector>

#include "core/encode/extension.h"
#include "core/keys/certificate.h"
#include "core/keys/extension_result.h"
#include "krynt_errors.h"
#include "krynt_x509.h"

namespace {

constexpr unsigned char kExtKeyUsageOid[] = {0x06, 0x03, 0x55, 0x1D, 0x25};

// One selectable purpose: its bit in `usages` and its whole OID element, tag and length included.
// `length` counts the octets in use, since the six-octet entry is padded with zeros to ten.
struct Purpose {
  uint32_t bit;
  unsigned char oid[10];
  std::size_t length;
};

// In output order.
constexpr Purpose kPurposes[] = {
    {KRYN_EKU_ANY, {0x06, 0x04, 0x55, 0x1D, 0x25, 0x00}, 6},
    {KRYN_EKU_SERVER_AUTH, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01}, 10},
    {KRYN_EKU_CLIENT_AUTH, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x02}, 10},
    {KRYN_EKU_CODE_SIGNING, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x03}, 10},
    {KRYN_EKU_EMAIL_PROTECTION, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x04}, 10},
    {KRYN_EKU_TIME_STAMPING, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x08}, 10},
    {KRYN_EKU_OCSP_SIGNING, {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x09}, 10},
};

}  // namespace

int32_t CERTIFICATE::EncodeExtendedKeyUsage(uint32_t usages, uint32_t flags) {
  FreeEncodedExtKUExtension();
  // 0x30, one length octet (seven purposes take 66 bytes), the identifiers.
  std::vector<unsigned char> value = {0x30, 0x00};
  // A bit that matches no entry is ignored as long as another one matches.
  for (const Purpose &p : kPurposes)
    if ((usages & p.bit) != 0) value.insert(value.end(), p.oid, p.oid + p.length);
  // Just the two header octets are there: no purpose in the table was asked for.
  if (value.size() == 2) return KRYN_E_NOT_SUPPORTED;
  // One octet in the short form reaches 127, which bounds how far the table can grow. Server and
  // client authentication together give 20, or 0x14.
  value[1] = static_cast<unsigned char>(value.size() - 2);
  const int32_t rc = krynt::keys::StoreExtension(kExtKeyUsageOid, flags, value, &mExtKeyUsage);
  if (rc != 0) FreeEncodedExtKUExtension();
  return rc;
}
