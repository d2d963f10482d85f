/*
 * Turns decoded certificate extensions into one-line text. ExtensionText picks a formatter by the
 * library's classification, and the formatter queries the library through the handle `h` rather
 * than parsing the extension itself, so the extension must already be decoded on that handle. The
 * formatters return false when a query fails, and lists are joined with ", ". RequestExtensionName
 * is independent of this and only looks up a fixed table.
 */
#include "tools/krynt/extension_text.h"

#include <cstdio>
#include <vector>

#include "krynt_decode.h"
#include "krynt_encode.h"
#include "krynt_x509.h"
#include "tools/krynt/cert_read.h"
#include "tools/krynt/text.h"

namespace krynt::tool {
namespace {

// The octets 0A FF give "0A:FF"; no octets give an empty string. The buffer has room for the
// colon, two digits and the terminator.
std::string UpperHexColons(const unsigned char *p, std::size_t n) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i == 0 ? "%02X" : ":%02X", p[i]);
    s += b;
  }
  return s;
}

// The results of the extension queries of `h`, in the forms `openssl req
// -text` writes.
bool BasicConstraints(uint32_t h, std::string *out) {
  const unsigned char *ca = nullptr;
  const uint32_t *path = nullptr;
  // A failed query leaves `out` untouched.
  if (KRYNT_x509BasicConstraintsInfo(h, &ca, &path) != 0) return false;
  *out = ca != nullptr && *ca != 0 ? "CA:TRUE" : "CA:FALSE";
  // All ones: no path length.
  if (path != nullptr && *path != 0xFFFFFFFFu) *out += ", pathlen:" + std::to_string(*path);
  return true;
}

// The names stand in the order of the KeyUsage bits, from digitalSignature (0) to decipherOnly
// (8), and the mask moves right by one for each. Bits 0 and 2 together give "Digital Signature,
// Key Encipherment". With no bit set the text is empty but the result is still true.
bool KeyUsage(uint32_t h, std::string *out) {
  static const char *const kBits[] = {"Digital Signature", "Non Repudiation", "Key Encipherment",
                                      "Data Encipherment", "Key Agreement",   "Certificate Sign",
                                      "CRL Sign",          "Encipher Only",   "Decipher Only"};
  uint16_t bits = 0;
  if (KRYNT_x509KeyUsageInfo(h, &bits) != 0) return false;
  out->clear();
  for (std::size_t bit = 0; bit < 9; ++bit) {
    if ((bits & (KRYN_KU_DIGITAL_SIGNATURE >> bit)) == 0) continue;
    if (!out->empty()) *out += ", ";
    *out += kBits[bit];
  }
  return true;
}

bool ExtendedKeyUsage(uint32_t h, std::string *out) {
  static const struct {
    uint32_t bit;
    const char *name;
  } kPurposes[] = {
      {KRYN_EKU_SERVER_AUTH, "TLS Web Server Authentication"}, {KRYN_EKU_CLIENT_AUTH, "TLS Web Client Authentication"},
      {KRYN_EKU_CODE_SIGNING, "Code Signing"},                 {KRYN_EKU_EMAIL_PROTECTION, "E-mail Protection"},
      {KRYN_EKU_TIME_STAMPING, "Time Stamping"},               {KRYN_EKU_OCSP_SIGNING, "OCSP Signing"},
      {KRYN_EKU_ANY, "Any Extended Key Usage"},
  };
  uint32_t n = 0;
  if (KRYNT_x509ExtendedKeyUsageInfo(h, &n) != 0 || n == 0) return false;
  out->clear();
  // The library lists the last purpose first.
  for (uint32_t i = n; i-- > 0;) {
    uint32_t bit = 0;
    const unicode *oid = nullptr;
    // A failure here can leave the purposes already read in `out`, so callers must not use the
    // text after a false result.
    if (KRYNT_x509ExtendedKeyUsage(h, i, &bit, &oid) != 0) return false;
    // The dotted OID is the fallback and stays when no entry of kPurposes matches.
    std::string item = DottedOid(Utf8(oid));
    for (const auto &p : kPurposes)
      if (bit == p.bit) item = p.name;
    *out += (out->empty() ? "" : ", ") + item;
  }
  return true;
}

// Four octets print as dotted decimal and sixteen as eight hexadecimal groups. Groups drop leading
// zeros, but runs of zero groups are not shortened: 20 01 0D B8, eleven zero octets and 01 give
// "2001:DB8:0:0:0:0:0:1". Other lengths, such as an address followed by a mask, give "<invalid>".
std::string IpText(const unsigned char *p, std::size_t n) {
  char b[8];
  std::string s;
  if (n == 4) {
    for (std::size_t i = 0; i < 4; ++i) {
      std::snprintf(b, sizeof b, i == 0 ? "%u" : ".%u", p[i]);
      s += b;
    }
    return s;
  }
  if (n == 16) {
    for (std::size_t i = 0; i < 16; i += 2) {
      std::snprintf(b, sizeof b, i == 0 ? "%X" : ":%X", (p[i] << 8) | p[i + 1]);
      s += b;
    }
    return s;
  }
  return "<invalid>";
}

// The alternative names the library decoded: its texts for the IA5String
// choices (a name holding a 0 octet is "#" and the hexadecimal octets of its
// element, so it never reads as a shorter name).
bool AltNames(uint32_t h, bool subject, std::string *out) {
  uint32_t n = 0;
  // The subject and issuer queries have the same shape, so one flag selects between them here and
  // in the loop. A list without names counts as no text.
  if ((subject ? KRYNT_x509SubjectAltNamesInfo(h, &n) : KRYNT_x509IssuerAltNamesInfo(h, &n)) != 0 || n == 0)
    return false;
  out->clear();
  for (uint32_t i = 0; i < n; ++i) {
    unsigned char type = 0;
    const unsigned char *raw = nullptr;
    uint32_t length = 0;
    const unicode *text = nullptr;
    if ((subject ? KRYNT_x509SubjectAltName(h, i, &type, &raw, &length, &text)
                 : KRYNT_x509IssuerAltName(h, i, &type, &raw, &length, &text)) != 0)
      return false;
    std::string item;
    switch (type) {
      case KRYN_ALTNAME_RFC822: item = "email:" + Utf8(text); break;
      case KRYN_ALTNAME_DNS: item = "DNS:" + Utf8(text); break;
      case KRYN_ALTNAME_URI: item = "URI:" + Utf8(text); break;
      case KRYN_ALTNAME_IP: item = "IP Address:" + IpText(raw, length); break;
      case KRYN_ALTNAME_REGISTERED_ID: item = "Registered ID:" + DottedOid(Utf8(text)); break;
      // Types without a form of their own keep their number and show their octets: type 4 with the
      // octets 30 00 gives "[4]:30:00".
      default: item = "[" + std::to_string(type) + "]:" + UpperHexColons(raw, length); break;
    }
    *out += (out->empty() ? "" : ", ") + item;
  }
  return true;
}

}  // namespace

// Both the classification and the OID must match, so another OID that the library puts in the same
// class gives null. The result points to a string literal and needs no freeing.
const char *RequestExtensionName(uint32_t kind, const std::string &oid) {
  // The names of the identifiers' current forms; the older identifiers the
  // library also classifies keep no name here.
  struct Entry {
    uint32_t kind;
    const char *oid;
    const char *name;
  };
  static const Entry kNames[] = {
      {KRYN_EXT_SUBJECT_KEY_ID, "2.5.29.14", "subjectKeyIdentifier"},
      {KRYN_EXT_KEY_USAGE, "2.5.29.15", "keyUsage"},
      {KRYN_EXT_SUBJECT_ALT_NAME, "2.5.29.17", "subjectAltName"},
      {KRYN_EXT_ISSUER_ALT_NAME, "2.5.29.18", "issuerAltName"},
      {KRYN_EXT_BASIC_CONSTRAINTS, "2.5.29.19", "basicConstraints"},
      {KRYN_EXT_CRL_DISTRIBUTION_POINTS, "2.5.29.31", "cRLDistributionPoints"},
      {KRYN_EXT_CERTIFICATE_POLICIES, "2.5.29.32", "certificatePolicies"},
      {KRYN_EXT_AUTHORITY_KEY_ID, "2.5.29.35", "authorityKeyIdentifier"},
      {KRYN_EXT_EXTENDED_KEY_USAGE, "2.5.29.37", "extKeyUsage"},
      {KRYN_EXT_AUTHORITY_INFO_ACCESS, "1.3.6.1.5.5.7.1.1", "authorityInfoAccess"},
  };
  for (const Entry &e : kNames)
    if (e.kind == kind && oid == e.oid) return e.name;
  return nullptr;
}

// `type` must describe the extension decoded last on `h`, because the queries take only the handle
// and cannot tell a mismatch.
bool ExtensionText(uint32_t h, uint32_t type, std::string *out) {
  switch (type) {
    case KRYN_EXT_BASIC_CONSTRAINTS: return BasicConstraints(h, out);
    case KRYN_EXT_KEY_USAGE: return KeyUsage(h, out);
    case KRYN_EXT_EXTENDED_KEY_USAGE: return ExtendedKeyUsage(h, out);
    case KRYN_EXT_SUBJECT_ALT_NAME: return AltNames(h, true, out);
    case KRYN_EXT_ISSUER_ALT_NAME: return AltNames(h, false, out);
    case KRYN_EXT_SUBJECT_KEY_ID: {
      // The structure carries its own size, which has to be set before the call.
      KRYN_KeyIdentifiers ids{};
      ids.size = sizeof ids;
      if (KRYNT_x509KeyIdentifiers(h, &ids) != 0 || ids.subjectKeyId == nullptr) return false;
      *out = UpperHexColons(ids.subjectKeyId, ids.subjectKeyIdLength);
      return true;
    }
    // Named extensions such as certificatePolicies also end here: having a name does not imply
    // having a text.
    default:
      return false;
  }
}

}  // namespace krynt::tool
