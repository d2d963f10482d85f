// OpenSSL's reading of a DER Name, turned into the text our decoder should
// produce, and small RAII wrappers. The token of each attribute type is
// written out here again from the attribute table's definition, so the test
// does not take it from the code under test.
#pragma once

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krynt_base.h"

namespace krynt::test {

struct X509NameFree {
  void operator()(X509_NAME *n) const { X509_NAME_free(n); }
};
struct X509Free {
  void operator()(X509 *x) const { X509_free(x); }
};
using NamePtr = std::unique_ptr<X509_NAME, X509NameFree>;
using CertPtr = std::unique_ptr<X509, X509Free>;

// The decoder's token for each dotted identifier (the first token where a type
// has two).
inline const std::map<std::string, std::string> &ExpectedTokens() {
  static const std::map<std::string, std::string> tokens = [] {
    std::map<std::string, std::string> t;
    const std::pair<int, const char *> x520[] = {
        {3, "CN"},  {4, "SN"},  {5, "serialNumber"}, {6, "C"}, {7, "L"}, {8, "S"}, {9, "street"}, {10, "O"},
        {11, "OU"}, {12, "title"}, {13, "description"}, {14, "searchGuide"}, {15, "businessCategory"},
        {16, "postalAddress"}, {17, "postalCode"}, {18, "postOfficeBox"}, {19, "physicalDeliveryOfficeName"},
        {20, "telephoneNumber"}, {21, "telexNumber"}, {22, "teletexTerminalIdentifier"},
        {23, "facsimileTelephoneNumber"}, {24, "x121Address"}, {25, "internationaliSDNNumber"},
        {26, "registeredAddress"}, {27, "destinationIndicator"}, {28, "preferredDeliveryMethod"},
        {29, "presentationAddress"}, {30, "supportedApplicationContext"}, {31, "member"}, {32, "owner"},
        {33, "roleOccupant"}, {34, "seeAlso"}, {35, "userPassword"}, {41, "name"}, {42, "givenName"},
        {43, "initials"}, {44, "generationQualifier"}, {45, "x500UniqueIdentifier"}, {46, "dnQualifier"},
        {47, "enhancedSearchGuide"}, {48, "protocolInformation"}, {49, "distinguishedName"},
        {50, "uniqueMember"}, {51, "houseIdentifier"}, {54, "dmdName"}};
    for (const auto &[arc, token] : x520) t["2.5.4." + std::to_string(arc)] = std::string(token) + "=";
    t["1.2.840.113549.1.9.1"] = "E=";
    t["2.16.840.1.246813.1.1.4.1.181"] = "T=";
    t["0.9.2342.19200300.100.1.25"] = "DC=";
    t["0.9.2342.19200300.100.1.1"] = "uniqueID=";
    return t;
  }();
  return tokens;
}

inline std::string DottedOID(const ASN1_OBJECT *obj) {
  char buf[256];
  const int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
  return n > 0 ? std::string(buf) : std::string();
}

inline std::vector<unicode> AsciiUnits(const std::string &s) { return std::vector<unicode>(s.begin(), s.end()); }

// One character as UTF-16: a pair beyond the BMP.
inline void PushCharacter(uint32_t cp, std::vector<unicode> *out) {
  if (cp >= 0x10000) {
    out->push_back(static_cast<unicode>(0xD800 + ((cp - 0x10000) >> 10)));
    out->push_back(static_cast<unicode>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  } else {
    out->push_back(static_cast<unicode>(cp));
  }
}

// Units of a UTF-8 text (OpenSSL has checked it); false for an encoded
// surrogate, which is no character.
inline bool Utf8Units(const unsigned char *p, std::size_t n, std::vector<unicode> *out) {
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    std::size_t len;
    uint32_t cp;
    if (c < 0x80) { len = 1; cp = c; }
    else if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return false;
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // an encoded surrogate is no character
    PushCharacter(cp, out);
    i += len;
  }
  return true;
}

// What an attribute's value reads as, by OpenSSL's string type. False for a
// type our decoder refuses.
inline bool ExpectedValue(const ASN1_STRING *value, std::vector<unicode> *out) {
  const unsigned char *d = ASN1_STRING_get0_data(value);
  const std::size_t n = static_cast<std::size_t>(ASN1_STRING_length(value));
  switch (ASN1_STRING_type(value)) {
    case V_ASN1_UTF8STRING:
      return Utf8Units(d, n, out);
    case V_ASN1_BMPSTRING:
      if (n % 2 != 0) return false;  // half a character
      for (std::size_t i = 0; i < n; i += 2) out->push_back(static_cast<unicode>((d[i] << 8) | d[i + 1]));
      return true;
    case V_ASN1_UNIVERSALSTRING:
      if (n % 4 != 0) return false;
      for (std::size_t i = 0; i < n; i += 4) {
        const uint32_t cp = (static_cast<uint32_t>(d[i]) << 24) | (d[i + 1] << 16) | (d[i + 2] << 8) | d[i + 3];
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        PushCharacter(cp, out);
      }
      return true;
    case V_ASN1_BIT_STRING:
    case V_ASN1_OCTET_STRING:
    case V_ASN1_NUMERICSTRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_T61STRING:
    case V_ASN1_VIDEOTEXSTRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_GRAPHICSTRING:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_GENERALSTRING:
      out->insert(out->end(), d, d + n);
      return true;
    default:
      return false;
  }
}

// The value's element as the name encodes it, re-encoded by OpenSSL.
inline std::vector<unsigned char> ValueElement(const ASN1_STRING *value) {
  std::vector<unsigned char> out;
  ASN1_TYPE *t = ASN1_TYPE_new();
  ASN1_STRING *copy = ASN1_STRING_dup(value);
  if (t == nullptr || copy == nullptr) {
    ASN1_TYPE_free(t);
    ASN1_STRING_free(copy);
    return out;
  }
  ASN1_TYPE_set(t, ASN1_STRING_type(value), copy);
  unsigned char *der = nullptr;
  const int n = i2d_ASN1_TYPE(t, &der);
  if (n > 0) out.assign(der, der + n);
  OPENSSL_free(der);
  ASN1_TYPE_free(t);
  return out;
}

// How a value's units are written in the text: a value holding a 0 unit as
// "#" and the upper-case hexadecimal octets of its element; a value whose
// first unit is "#" or a backslash with a backslash in front.
inline void AppendValueText(const ASN1_STRING *value, const std::vector<unicode> &units, std::vector<unicode> *out) {
  if (std::find(units.begin(), units.end(), 0) != units.end()) {
    static const char kDigits[] = "0123456789ABCDEF";
    out->push_back('#');
    for (unsigned char b : ValueElement(value)) {
      out->push_back(static_cast<unicode>(kDigits[b >> 4]));
      out->push_back(static_cast<unicode>(kDigits[b & 15]));
    }
    return;
  }
  if (!units.empty() && (units[0] == '#' || units[0] == '\\')) out->push_back('\\');
  out->insert(out->end(), units.begin(), units.end());
}

// The typed-name text of OpenSSL's reading, attribute by attribute in DER
// order. False when an attribute has a value type our decoder refuses.
inline bool ExpectedText(const X509_NAME *name, std::vector<unicode> *out) {
  out->clear();
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY *e = X509_NAME_get_entry(name, i);
    const std::string dotted = DottedOID(X509_NAME_ENTRY_get_object(e));
    std::string token;
    auto it = ExpectedTokens().find(dotted);
    if (it != ExpectedTokens().end()) {
      token = it->second;
    } else {
      token = "OID{" + dotted + "}=";
      for (char &c : token)
        if (c == '.') c = ' ';
    }
    if (i > 0) out->push_back('.');
    const std::vector<unicode> t = AsciiUnits(token);
    out->insert(out->end(), t.begin(), t.end());
    std::vector<unicode> units;
    if (!ExpectedValue(X509_NAME_ENTRY_get_data(e), &units)) return false;
    AppendValueText(X509_NAME_ENTRY_get_data(e), units, out);
  }
  out->push_back(0);
  return true;
}

inline std::vector<unsigned char> NameDer(const X509_NAME *name) {
  unsigned char *der = nullptr;
  const int n = i2d_X509_NAME(name, &der);
  std::vector<unsigned char> out;
  if (n > 0) out.assign(der, der + n);
  OPENSSL_free(der);
  return out;
}

// Every certificate of a PEM file, in order.
inline std::vector<CertPtr> ReadPemCerts(const std::string &path) {
  std::vector<CertPtr> certs;
  FILE *f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return certs;
  while (X509 *x = PEM_read_X509(f, nullptr, nullptr, nullptr)) certs.emplace_back(x);
  std::fclose(f);
  ERR_clear_error();  // the end of the file leaves an error behind
  return certs;
}

inline NamePtr ParseName(const std::vector<unsigned char> &der) {
  const unsigned char *p = der.data();
  NamePtr name(d2i_X509_NAME(nullptr, &p, static_cast<long>(der.size())));
  if (name != nullptr && p != der.data() + der.size()) name.reset();  // trailing bytes
  return name;
}

}  // namespace krynt::test
