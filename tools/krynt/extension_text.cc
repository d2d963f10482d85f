#include "tools/krynt/extension_text.h"

#include <cstdio>
#include <vector>

#include "krynt_x509.h"
#include "tools/krynt/der.h"

namespace krynt::tool {
namespace {

struct Named {
  const char *oid;
  const char *name;
};

const char *Find(const Named *table, std::size_t count, const std::string &oid) {
  for (std::size_t i = 0; i < count; ++i)
    if (oid == table[i].oid) return table[i].name;
  return nullptr;
}

std::string UpperHexColons(const unsigned char *p, std::size_t n) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i == 0 ? "%02X" : ":%02X", p[i]);
    s += b;
  }
  return s;
}

bool BasicConstraints(const DerElement &v, std::string *out) {
  std::vector<DerElement> f;
  if (v.identifier != 0x30 || !ReadDerChildren(v.content, v.length, &f) || f.size() > 2) return false;
  bool ca = false;
  std::size_t i = 0;
  if (i < f.size() && f[i].identifier == 0x01) {
    if (f[i].length != 1) return false;
    ca = f[i++].content[0] != 0;
  }
  *out = ca ? "CA:TRUE" : "CA:FALSE";
  if (i < f.size()) {
    if (f[i].identifier != 0x02 || f[i].length == 0 || f[i].length > 8 || (f[i].content[0] & 0x80) != 0) return false;
    uint64_t n = 0;
    for (std::size_t k = 0; k < f[i].length; ++k) n = (n << 8) | f[i].content[k];
    *out += ", pathlen:" + std::to_string(n);
    ++i;
  }
  return i == f.size();
}

bool KeyUsage(const DerElement &v, std::string *out) {
  static const char *const kBits[] = {"Digital Signature", "Non Repudiation", "Key Encipherment",
                                      "Data Encipherment", "Key Agreement",   "Certificate Sign",
                                      "CRL Sign",          "Encipher Only",   "Decipher Only"};
  if (v.identifier != 0x03 || v.length == 0 || v.content[0] > 7) return false;
  out->clear();
  for (std::size_t bit = 0; bit < 9; ++bit) {
    const std::size_t octet = 1 + bit / 8;
    if (octet >= v.length || (v.content[octet] & (0x80 >> (bit % 8))) == 0) continue;
    if (!out->empty()) *out += ", ";
    *out += kBits[bit];
  }
  return true;
}

bool ExtendedKeyUsage(const DerElement &v, std::string *out) {
  static const Named kPurposes[] = {
      {"1.3.6.1.5.5.7.3.1", "TLS Web Server Authentication"}, {"1.3.6.1.5.5.7.3.2", "TLS Web Client Authentication"},
      {"1.3.6.1.5.5.7.3.3", "Code Signing"},                  {"1.3.6.1.5.5.7.3.4", "E-mail Protection"},
      {"1.3.6.1.5.5.7.3.8", "Time Stamping"},                 {"1.3.6.1.5.5.7.3.9", "OCSP Signing"},
      {"2.5.29.37.0", "Any Extended Key Usage"},
  };
  std::vector<DerElement> f;
  if (v.identifier != 0x30 || !ReadDerChildren(v.content, v.length, &f) || f.empty()) return false;
  out->clear();
  for (const DerElement &e : f) {
    if (e.identifier != 0x06) return false;
    const std::string oid = OidDotted(e.content, e.length);
    if (oid.empty()) return false;
    const char *name = Find(kPurposes, sizeof kPurposes / sizeof kPurposes[0], oid);
    *out += (out->empty() ? "" : ", ") + (name != nullptr ? std::string(name) : oid);
  }
  return true;
}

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

// An IA5String name as the library writes it in certificates: a name whose
// octets hold a 0 is "#" and the upper-case hexadecimal octets of its whole
// element (it cannot be text without reading as a shorter name); one that
// starts with "#" or "\" gets a "\" in front.
std::string IA5Text(const DerElement &e) {
  const std::string text(reinterpret_cast<const char *>(e.content), e.length);
  if (text.find('\0') != std::string::npos) {
    std::string hex = "#";
    char b[4];
    for (std::size_t i = 0; i < e.header + e.length; ++i) {
      std::snprintf(b, sizeof b, "%02X", (e.content - e.header)[i]);
      hex += b;
    }
    return hex;
  }
  if (!text.empty() && (text[0] == '#' || text[0] == '\\')) return "\\" + text;
  return text;
}

bool AltNames(const DerElement &v, std::string *out) {
  std::vector<DerElement> f;
  if (v.identifier != 0x30 || !ReadDerChildren(v.content, v.length, &f) || f.empty()) return false;
  out->clear();
  for (const DerElement &e : f) {
    if (e.cls != 2) return false;
    const std::string text = IA5Text(e);
    std::string item;
    switch (e.number) {
      case 1: item = "email:" + text; break;
      case 2: item = "DNS:" + text; break;
      case 6: item = "URI:" + text; break;
      case 7: item = "IP Address:" + IpText(e.content, e.length); break;
      case 8: item = "Registered ID:" + OidDotted(e.content, e.length); break;
      default: item = "[" + std::to_string(e.number) + "]:" + UpperHexColons(e.content, e.length); break;
    }
    *out += (out->empty() ? "" : ", ") + item;
  }
  return true;
}

}  // namespace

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

bool ExtensionText(uint32_t kind, const unsigned char *value, std::size_t n, std::string *out) {
  DerElement v;
  if (!ReadDer(value, n, &v) || v.header + v.length != n) return false;
  if (kind == KRYN_EXT_BASIC_CONSTRAINTS) return BasicConstraints(v, out);
  if (kind == KRYN_EXT_KEY_USAGE) return KeyUsage(v, out);
  if (kind == KRYN_EXT_EXTENDED_KEY_USAGE) return ExtendedKeyUsage(v, out);
  if (kind == KRYN_EXT_SUBJECT_ALT_NAME || kind == KRYN_EXT_ISSUER_ALT_NAME) return AltNames(v, out);
  if (kind == KRYN_EXT_SUBJECT_KEY_ID) {
    if (v.identifier != 0x04) return false;
    *out = UpperHexColons(v.content, v.length);
    return true;
  }
  return false;
}

}  // namespace krynt::tool
