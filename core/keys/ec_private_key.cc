#include "core/keys/ec_private_key.h"

#include <cstring>
#include <vector>

#include "core/decode/der.h"
#include "krynt_errors.h"
#include "krynt_x509.h"

namespace krynt::keys {
namespace {

using krynt::decode::Element;
using Span = std::span<const unsigned char>;

constexpr unsigned char kEcPublicKey[] = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
constexpr unsigned char kEd25519[] = {0x06, 0x03, 0x2B, 0x65, 0x70};
constexpr unsigned char kEd448[] = {0x06, 0x03, 0x2B, 0x65, 0x71};
constexpr unsigned char kP256[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
constexpr unsigned char kP384[] = {0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x22};
constexpr unsigned char kP521[] = {0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x23};

bool Same(const unsigned char *p, std::size_t n, Span expected) {
  return n == expected.size() && std::memcmp(p, expected.data(), n) == 0;
}

bool KnownCurve(const unsigned char *p, std::size_t n) {
  return Same(p, n, kP256) || Same(p, n, kP384) || Same(p, n, kP521);
}

// The elements inside a constructed element's contents, all of them.
bool Children(const Element &outer, std::vector<Element> *out) {
  const unsigned char *p = outer.contents;
  std::size_t left = outer.length;
  while (left > 0) {
    Element e;
    if (!krynt::decode::ReadElement(p, left, &e) || e.total > left) return false;
    out->push_back(e);
    p += e.total;
    left -= e.total;
  }
  return true;
}

bool Whole(Span der, Element *out) {
  return krynt::decode::ReadElement(der.data(), der.size(), out) && out->total == der.size();
}

void AppendHeader(unsigned char tag, std::size_t n, std::vector<unsigned char> *out) {
  out->push_back(tag);
  if (n < 0x80) {
    out->push_back(static_cast<unsigned char>(n));
  } else if (n < 0x100) {
    out->push_back(0x81);
    out->push_back(static_cast<unsigned char>(n));
  } else {
    out->push_back(0x82);
    out->push_back(static_cast<unsigned char>(n >> 8));
    out->push_back(static_cast<unsigned char>(n));
  }
}

void Append(std::vector<unsigned char> *out, const unsigned char *p, std::size_t n) { out->insert(out->end(), p, p + n); }

// Moves `built` into `out`, wiping the working copy.
int32_t Hand(std::vector<unsigned char> *built, SecretBuffer *out) {
  int32_t rc = 0;
  if (!out->Allocate(built->size())) rc = KRYN_E_NO_MEMORY;
  else std::memcpy(out->data(), built->data(), built->size());
  Wipe(built->data(), built->size());
  return rc;
}

// The parts of a PrivateKeyInfo: algorithm OID, parameters (or none), and
// the privateKey OCTET STRING.
struct InfoParts {
  Element oid{}, parameters{}, key{};
  bool has_parameters = false;
};

bool ReadInfo(Span der, InfoParts *out) {
  Element outer, alg;
  std::vector<Element> parts, alg_parts;
  // version, algorithm, privateKey, and optionally attributes [0].
  if (!Whole(der, &outer) || outer.tag != 0x30 || !Children(outer, &parts) || parts.size() < 3 ||
      parts.size() > 4 || parts[0].tag != 0x02 || parts[0].length != 1 || parts[0].contents[0] != 0 ||
      parts[1].tag != 0x30 || parts[2].tag != 0x04)
    return false;
  alg = parts[1];
  if (!Children(alg, &alg_parts) || alg_parts.empty() || alg_parts.size() > 2 || alg_parts[0].tag != 0x06)
    return false;
  out->oid = alg_parts[0];
  out->has_parameters = alg_parts.size() == 2;
  if (out->has_parameters) out->parameters = alg_parts[1];
  out->key = parts[2];
  return true;
}

}  // namespace

uint32_t OtherPrivateKeyKind(Span private_key_info) {
  InfoParts info;
  if (!ReadInfo(private_key_info, &info)) return 0;
  if (Same(info.oid.start, info.oid.total, kEcPublicKey))
    return info.has_parameters && KnownCurve(info.parameters.start, info.parameters.total) ? KRYN_KEY_ALG_EC : 0;
  if (info.has_parameters) return 0;
  if (Same(info.oid.start, info.oid.total, kEd25519)) return KRYN_KEY_ALG_ED25519;
  if (Same(info.oid.start, info.oid.total, kEd448)) return KRYN_KEY_ALG_ED448;
  return 0;
}

int32_t Sec1FromPrivateKeyInfo(Span private_key_info, SecretBuffer *out) {
  InfoParts info;
  if (!ReadInfo(private_key_info, &info)) return KRYN_E_DECODE;
  if (OtherPrivateKeyKind(private_key_info) != KRYN_KEY_ALG_EC) return KRYN_E_NOT_SUPPORTED;
  Element ec;
  std::vector<Element> fields;
  if (!Whole({info.key.contents, info.key.length}, &ec) || ec.tag != 0x30 || !Children(ec, &fields) ||
      fields.size() < 2 || fields[0].tag != 0x02 || fields[0].length != 1 || fields[0].contents[0] != 1 ||
      fields[1].tag != 0x04)
    return KRYN_E_DECODE;
  // version, privateKey, then [0] the curve (taken from the algorithm when
  // absent), then whatever else was there ([1] the public key).
  std::vector<unsigned char> contents;
  Append(&contents, fields[0].start, fields[0].total);
  Append(&contents, fields[1].start, fields[1].total);
  std::size_t next = 2;
  if (next < fields.size() && fields[next].tag == 0xA0) {
    Append(&contents, fields[next].start, fields[next].total);
    ++next;
  } else {
    AppendHeader(0xA0, info.parameters.total, &contents);
    Append(&contents, info.parameters.start, info.parameters.total);
  }
  for (; next < fields.size(); ++next) Append(&contents, fields[next].start, fields[next].total);
  std::vector<unsigned char> built;
  AppendHeader(0x30, contents.size(), &built);
  Append(&built, contents.data(), contents.size());
  Wipe(contents.data(), contents.size());
  return Hand(&built, out);
}

int32_t PrivateKeyInfoFromSec1(Span sec1, SecretBuffer *out) {
  Element ec;
  std::vector<Element> fields;
  if (!Whole(sec1, &ec) || ec.tag != 0x30 || !Children(ec, &fields) || fields.size() < 2 ||
      fields[0].tag != 0x02 || fields[0].length != 1 || fields[0].contents[0] != 1 || fields[1].tag != 0x04)
    return KRYN_E_DECODE;
  const Element *curve_field = nullptr;
  for (std::size_t i = 2; i < fields.size(); ++i)
    if (fields[i].tag == 0xA0) curve_field = &fields[i];
  if (curve_field == nullptr) return KRYN_E_NOT_SUPPORTED;
  Element curve;
  if (!krynt::decode::ReadElement(curve_field->contents, curve_field->length, &curve) ||
      curve.total != curve_field->length)
    return KRYN_E_DECODE;
  if (!KnownCurve(curve.start, curve.total)) return KRYN_E_NOT_SUPPORTED;
  std::vector<unsigned char> alg;
  Append(&alg, kEcPublicKey, sizeof kEcPublicKey);
  Append(&alg, curve.start, curve.total);
  std::vector<unsigned char> contents = {0x02, 0x01, 0x00};
  AppendHeader(0x30, alg.size(), &contents);
  Append(&contents, alg.data(), alg.size());
  AppendHeader(0x04, sec1.size(), &contents);
  Append(&contents, sec1.data(), sec1.size());
  std::vector<unsigned char> built;
  AppendHeader(0x30, contents.size(), &built);
  Append(&built, contents.data(), contents.size());
  Wipe(contents.data(), contents.size());
  return Hand(&built, out);
}

}  // namespace krynt::keys
