// Hand-made CRLs for the CRL decoder tests: DER built element by element, so
// a test can put exactly the bytes it is about into an otherwise ordinary
// CRL. Nothing here is signed; the decoder does not check signatures.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/decode/cx509.h"
#include "decode/cert_builder.h"
#include "support/test_support.h"

namespace krynt::test::crls {

using certs::AlgId;
using certs::Extension;
using certs::GeneralizedTime;
using certs::Name;
using certs::Oid;
using certs::Str;
using certs::UtcTime;

struct EntrySpec {
  EntrySpec(Bytes s, Bytes d = UtcTime("251101101500Z"), std::vector<Bytes> x = {})
      : serial(std::move(s)), date(std::move(d)), extensions(std::move(x)) {}
  Bytes serial;
  Bytes date;
  std::vector<Bytes> extensions;  // whole Extension elements, in order
};

struct CrlSpec {
  bool has_version = true;
  Bytes version = Bytes{0x01};  // INTEGER contents: v2
  Bytes tbs_signature = AlgId("1.2.840.113549.1.1.11");
  Bytes issuer = Name({{"2.5.4.6", "US"}, {"2.5.4.3", "Test CRL Issuer"}});
  Bytes this_update = UtcTime("261201120000Z");
  bool has_next_update = true;
  Bytes next_update = UtcTime("270101120000Z");
  std::vector<EntrySpec> entries;
  std::vector<Bytes> extensions;  // whole Extension elements, in order
  Bytes signature_algorithm = AlgId("1.2.840.113549.1.1.11");
  Bytes signature = Bytes{0x00, 0xDE, 0xAD, 0xBE, 0xEF};  // BIT STRING contents
};

inline Bytes Entry(const EntrySpec &e) {
  Bytes body = Cat({Tlv(0x02, e.serial), e.date});
  if (!e.extensions.empty()) {
    Bytes exts;
    for (const Bytes &x : e.extensions) exts.insert(exts.end(), x.begin(), x.end());
    const Bytes seq = Tlv(0x30, exts);
    body.insert(body.end(), seq.begin(), seq.end());
  }
  return Tlv(0x30, body);
}

inline Bytes TbsCertList(const CrlSpec &s) {
  Bytes tbs;
  auto add = [&](const Bytes &b) { tbs.insert(tbs.end(), b.begin(), b.end()); };
  if (s.has_version) add(Tlv(0x02, s.version));
  add(s.tbs_signature);
  add(s.issuer);
  add(s.this_update);
  if (s.has_next_update) add(s.next_update);
  if (!s.entries.empty()) {
    Bytes revoked;
    for (const EntrySpec &e : s.entries) {
      const Bytes b = Entry(e);
      revoked.insert(revoked.end(), b.begin(), b.end());
    }
    add(Tlv(0x30, revoked));
  }
  if (!s.extensions.empty()) {
    Bytes exts;
    for (const Bytes &e : s.extensions) exts.insert(exts.end(), e.begin(), e.end());
    add(Tlv(0xA0, Tlv(0x30, exts)));
  }
  return Tlv(0x30, tbs);
}

inline Bytes Build(const CrlSpec &s) {
  return Seq({TbsCertList(s), s.signature_algorithm, Tlv(0x03, s.signature)});
}

// Entry extensions.
inline Bytes Reason(unsigned char r) { return Extension("2.5.29.21", false, Bytes{0x0A, 0x01, r}); }
inline Bytes InvalidityDate(const std::string &gt) { return Extension("2.5.29.24", false, GeneralizedTime(gt)); }
// CRL extensions.
inline Bytes CrlNumber(const Bytes &contents) { return Extension("2.5.29.20", false, Tlv(0x02, contents)); }
inline Bytes DeltaIndicator(const Bytes &contents) { return Extension("2.5.29.27", true, Tlv(0x02, contents)); }
inline Bytes Idp(const Bytes &value) { return Extension("2.5.29.28", true, value); }

// Decodes from a heap copy of exactly the input's size, so any read past
// the input shows under the address sanitizer; the copy is gone before the
// results are read.
inline int32_t DecodeCopy(CX509 &x, const Bytes &der) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[der.empty() ? 1 : der.size()]);
  if (!der.empty()) std::memcpy(copy.get(), der.data(), der.size());
  return x.DecodeCRL(copy.get(), der.size());
}

}  // namespace krynt::test::crls
