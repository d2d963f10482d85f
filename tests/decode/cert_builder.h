// Hand-made certificates for the decoder tests: DER built element by element,
// so a test can put exactly the bytes it is about into an otherwise ordinary
// certificate. Nothing here is signed; the decoder does not check signatures.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace krynt::test::certs {


inline Bytes Str(std::string_view s) { return Bytes(s.begin(), s.end()); }

// An OBJECT IDENTIFIER element from dotted text.
inline Bytes Oid(std::string_view dotted) {
  std::vector<uint64_t> arcs;
  uint64_t v = 0;
  for (char c : dotted) {
    if (c == '.') {
      arcs.push_back(v);
      v = 0;
    } else {
      v = v * 10 + static_cast<uint64_t>(c - '0');
    }
  }
  arcs.push_back(v);
  Bytes contents;
  auto put = [&](uint64_t a) {
    Bytes tmp{static_cast<unsigned char>(a & 0x7F)};
    for (a >>= 7; a != 0; a >>= 7) tmp.insert(tmp.begin(), static_cast<unsigned char>(0x80 | (a & 0x7F)));
    contents.insert(contents.end(), tmp.begin(), tmp.end());
  };
  put(arcs[0] * 40 + arcs[1]);
  for (std::size_t i = 2; i < arcs.size(); ++i) put(arcs[i]);
  return Tlv(0x06, contents);
}

inline Bytes Null() { return Bytes{0x05, 0x00}; }

inline Bytes AlgId(std::string_view oid) { return Seq({Oid(oid), Null()}); }

// A Name of single-attribute RDNs, each value a UTF8String.
inline Bytes Name(const std::vector<std::pair<std::string, std::string>> &attributes) {
  Bytes rdns;
  for (const auto &[oid, value] : attributes) {
    const Bytes rdn = Tlv(0x31, Seq({Oid(oid), Tlv(0x0C, Str(value))}));
    rdns.insert(rdns.end(), rdn.begin(), rdn.end());
  }
  return Tlv(0x30, rdns);
}

inline Bytes UtcTime(std::string_view text) { return Tlv(0x17, Str(text)); }
inline Bytes GeneralizedTime(std::string_view text) { return Tlv(0x18, Str(text)); }

// SubjectPublicKeyInfo of an RSA key with the given INTEGER contents.
inline Bytes RsaSpki(const Bytes &modulus, const Bytes &exponent) {
  const Bytes key = Seq({Tlv(0x02, modulus), Tlv(0x02, exponent)});
  Bytes bits{0x00};
  bits.insert(bits.end(), key.begin(), key.end());
  return Seq({AlgId("1.2.840.113549.1.1.1"), Tlv(0x03, bits)});
}

// A modulus of `bits` bits (a leading 00 when the top bit is set).
inline Bytes Modulus(std::size_t bits) {
  Bytes m((bits + 7) / 8, 0x5A);
  const std::size_t top = (bits - 1) % 8;
  m[0] = static_cast<unsigned char>((1u << top) | 0x01);
  if (top == 7) m.insert(m.begin(), 0x00);
  return m;
}

// An Extension element.
inline Bytes Extension(std::string_view oid, bool critical, const Bytes &value) {
  return critical ? Seq({Oid(oid), Bytes{0x01, 0x01, 0xFF}, Tlv(0x04, value)}) : Seq({Oid(oid), Tlv(0x04, value)});
}

struct CertSpec {
  bool has_version = true;
  Bytes version = Bytes{0x02, 0x01, 0x02};  // [0] contents
  Bytes serial = Bytes{0x01};
  unsigned char serial_tag = 0x02;
  Bytes tbs_signature = AlgId("1.2.840.113549.1.1.11");
  Bytes issuer = Name({{"2.5.4.6", "US"}, {"2.5.4.3", "Test Issuer"}});
  Bytes not_before = UtcTime("200101000000Z");
  Bytes not_after = UtcTime("300101000000Z");
  Bytes subject = Name({{"2.5.4.3", "Test Subject"}});
  Bytes spki = RsaSpki(Modulus(1024), Bytes{0x01, 0x00, 0x01});
  std::vector<Bytes> extensions;  // whole Extension elements, in order
  bool has_extensions = true;     // the [3] field, when there are extensions
  Bytes signature_algorithm = AlgId("1.2.840.113549.1.1.11");
  Bytes signature = Bytes{0x00, 0xDE, 0xAD, 0xBE, 0xEF};  // BIT STRING contents
};

inline Bytes Tbs(const CertSpec &s) {
  Bytes tbs;
  auto add = [&](const Bytes &b) { tbs.insert(tbs.end(), b.begin(), b.end()); };
  if (s.has_version) add(Tlv(0xA0, s.version));
  add(Tlv(s.serial_tag, s.serial));
  add(s.tbs_signature);
  add(s.issuer);
  add(Seq({s.not_before, s.not_after}));
  add(s.subject);
  add(s.spki);
  if (s.has_extensions && !s.extensions.empty()) {
    Bytes exts;
    for (const Bytes &e : s.extensions) exts.insert(exts.end(), e.begin(), e.end());
    add(Tlv(0xA3, Tlv(0x30, exts)));
  }
  return Tlv(0x30, tbs);
}

inline Bytes Build(const CertSpec &s) { return Seq({Tbs(s), s.signature_algorithm, Tlv(0x03, s.signature)}); }

// A certificate carrying one extension.
inline Bytes WithExtension(std::string_view oid, const Bytes &value, bool critical = false) {
  CertSpec s;
  s.extensions.push_back(Extension(oid, critical, value));
  return Build(s);
}

}  // namespace krynt::test::certs
