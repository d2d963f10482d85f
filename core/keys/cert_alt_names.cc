// SubjectAltName (2.5.29.17) ::= GeneralNames ::= SEQUENCE OF GeneralName
//   GeneralName ::= CHOICE { otherName [0], rfc822Name [1] IA5String,
//     dNSName [2] IA5String, x400Address [3], directoryName [4] Name,
//     ediPartyName [5], uniformResourceIdentifier [6] IA5String,
//     iPAddress [7] OCTET STRING, registeredID [8] OBJECT IDENTIFIER }
// [0], [3] and [5] are constructed types and [4] explicitly tags a Name, so
// those carry constructed identifiers (A0, A3, A4, A5); the rest are
// primitive (80 + tag).
#include <cstring>
#include <vector>

#include "asn1/dasn1.h"
#include "core/keys/certificate.h"
#include "core/keys/extension_result.h"
#include "core/names/names.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace {

constexpr unsigned char kSubjectAltNameOid[] = {0x06, 0x03, 0x55, 0x1D, 0x11};
constexpr std::size_t kDirectoryNameCapacity = 2048;

// Appends one element (identifier, length, contents) to `out`.
int32_t AppendElement(unsigned char identifier, const unsigned char *contents, std::size_t length,
                      std::vector<unsigned char> *out) {
  if (length > UINT32_MAX - 16) return KRYN_E_ENCODE;
  const DASN1_entryBlock block{const_cast<unsigned char *>(contents), static_cast<uint32_t>(length)};
  uint32_t needed = 0;
  if (DASN1_encodeBER(&block, &identifier, nullptr, &needed) != 0 || needed == 0) return KRYN_E_ENCODE;
  const std::size_t at = out->size();
  out->resize(at + needed);
  uint32_t written = needed;
  if (DASN1_encodeBER(&block, &identifier, out->data() + at, &written) != 0 || written != needed)
    return KRYN_E_ENCODE;
  return 0;
}

// The IA5String bytes of a text name. The buffer is sized by a first pass,
// so nothing is cut; a unit outside ASCII cannot be written as IA5String.
int32_t TextBytes(const unicode *text, std::vector<unsigned char> *out) {
  if (text == nullptr) return KRYN_E_BAD_PARAMETER;
  for (const unicode *u = text; *u != 0; ++u)
    if (*u >= 0x80) return KRYN_E_ENCODE;
  const std::size_t len = SEC_unilen(text);
  std::size_t needed = 0;
  if (krynt::text::UnitsToUtf8(text, len, nullptr, 0, &needed) != 0) return KRYN_E_ENCODE;
  out->assign(needed, 0);
  if (krynt::text::UnitsToUtf8(text, len, out->data(), out->size(), &needed) != 0) return KRYN_E_ENCODE;
  return 0;
}

int32_t AppendName(const KRYN_ExtAltName &name, std::vector<unsigned char> *out) {
  switch (name.type) {
    case KRYN_ALTNAME_RFC822:
    case KRYN_ALTNAME_DNS:
    case KRYN_ALTNAME_URI: {
      std::vector<unsigned char> text;
      if (const int32_t rc = TextBytes(static_cast<const unicode *>(name.value), &text); rc != 0) return rc;
      return AppendElement(static_cast<unsigned char>(0x80 + name.type), text.data(), text.size(), out);
    }
    case KRYN_ALTNAME_DIRECTORY: {
      if (name.value == nullptr) return KRYN_E_BAD_PARAMETER;
      std::vector<unsigned char> der(kDirectoryNameCapacity, 0);
      std::size_t len = 0;
      if (const int32_t rc = PKI_EncodeDN(KRYN_DN_UTF8, -1, static_cast<const unicode *>(name.value), der.data(),
                                          der.size(), &len);
          rc != 0)
        return rc;
      return AppendElement(0xA4, der.data(), len, out);
    }
    case KRYN_ALTNAME_OTHER:
    case KRYN_ALTNAME_X400:
    case KRYN_ALTNAME_EDI_PARTY:
    case KRYN_ALTNAME_IP:
    case KRYN_ALTNAME_REGISTERED_ID: {
      if (name.value == nullptr || name.length == 0) return KRYN_E_BAD_PARAMETER;
      // An address is four (IPv4) or sixteen (IPv6) octets.
      if (name.type == KRYN_ALTNAME_IP && name.length != 4 && name.length != 16) return KRYN_E_BAD_PARAMETER;
      const bool constructed = name.type == KRYN_ALTNAME_OTHER || name.type == KRYN_ALTNAME_X400 ||
                               name.type == KRYN_ALTNAME_EDI_PARTY;
      const unsigned char identifier = static_cast<unsigned char>((constructed ? 0xA0 : 0x80) + name.type);
      return AppendElement(identifier, static_cast<const unsigned char *>(name.value), name.length, out);
    }
    default: return KRYN_E_NOT_SUPPORTED;
  }
}

}  // namespace

int32_t CERTIFICATE::EncodeSubjectAltNames(const KRYN_ExtAltNames *names, uint32_t flags) {
  FreeEncodedSubjectAltNames();
  // GeneralNames has at least one entry.
  if (names == nullptr || names->count == 0 || names->names == nullptr) return KRYN_E_BAD_PARAMETER;
  std::vector<unsigned char> elements;
  int32_t rc = 0;
  for (uint16_t i = 0; i < names->count && rc == 0; ++i) rc = AppendName(names->names[i], &elements);
  std::vector<unsigned char> sequence;
  if (rc == 0) rc = AppendElement(0x30, elements.data(), elements.size(), &sequence);
  if (rc == 0) rc = krynt::keys::StoreExtension(kSubjectAltNameOid, flags, sequence, &mSubjectAltNames);
  if (rc != 0) FreeEncodedSubjectAltNames();
  return rc;
}
