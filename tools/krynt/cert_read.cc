// Reading a certificate through the exported decoder: the fields, the key
// (KRYNT_x509GetKeyInfo, KRYNT_x509GetCertificateBits) and every extension
// in the certificate's order (KRYNT_x509ExtensionAt, one look-up each), whose
// results the extension queries then report.
#include "tools/krynt/cert_read.h"

#include <cstdio>
#include <cstring>

#include "krynt_decode.h"
#include "krynt_encode.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "tools/krynt/text.h"

namespace krynt::tool {
namespace {

std::vector<unsigned char> Copy(const unsigned char *p, std::size_t n) {
  return p != nullptr ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>();
}

std::vector<unicode> CopyText(const unicode *text) {
  std::vector<unicode> out;
  if (text == nullptr) return out;
  for (const unicode *u = text; *u != 0; ++u) out.push_back(*u);
  out.push_back(0);
  return out;
}

// A string element's contents by its tag: UTF-8 as it is, BMPString as
// UTF-16 big-endian, every other kind one octet per character. Contents that
// hold a 0 are written as "#" and the hexadecimal octets of the element, as
// the library writes such name values, so the text is never cut at the 0.
std::string StringText(uint32_t tag, const unsigned char *raw, uint32_t len) {
  static const char kDigits[] = "0123456789ABCDEF";
  if (len != 0 && std::memchr(raw, 0, len) != nullptr) {
    std::vector<unsigned char> element{static_cast<unsigned char>(tag)};
    if (len < 0x80) {
      element.push_back(static_cast<unsigned char>(len));
    } else {
      unsigned char octets[4];
      int n = 0;
      for (uint32_t v = len; v != 0; v >>= 8) octets[n++] = static_cast<unsigned char>(v);
      element.push_back(static_cast<unsigned char>(0x80 | n));
      while (n > 0) element.push_back(octets[--n]);
    }
    element.insert(element.end(), raw, raw + len);
    std::string s = "#";
    for (unsigned char b : element) {
      s += kDigits[b >> 4];
      s += kDigits[b & 15];
    }
    return s;
  }
  if (tag == 0x0C) return std::string(reinterpret_cast<const char *>(raw), len);
  std::vector<unicode> units;
  if (tag == 0x1E) {
    for (uint32_t i = 0; i + 1 < len; i += 2) units.push_back(static_cast<unicode>((raw[i] << 8) | raw[i + 1]));
  } else {
    for (uint32_t i = 0; i < len; ++i) units.push_back(raw[i]);
  }
  units.push_back(0);
  return Utf8(units.data());
}

// ---- the library's results of one extension --------------------------------------

template <typename At>
std::vector<NameItem> LibraryNames(uint32_t count, At at) {
  std::vector<NameItem> names;
  for (uint32_t i = 0; i < count; ++i) {
    NameItem item;
    const unsigned char *raw = nullptr;
    uint32_t len = 0;
    const unicode *text = nullptr;
    item.error = at(i, &item.type, &raw, &len, &text);
    if (item.error == 0) {
      item.raw = Copy(raw, len);
      item.text = CopyText(text);
    }
    names.push_back(std::move(item));
  }
  return names;
}

void ReadPolicies(uint32_t h, CertExtension *ext) {
  uint32_t n = 0;
  KRYNT_x509CertificatePoliciesInfo(h, &n);
  // The library lists the last policy first; keep the certificate's order.
  for (uint32_t p = n; p-- > 0;) {
    const unicode *oid = nullptr;
    uint32_t quals = 0;
    if (KRYNT_x509CertificatePolicy(h, p, &oid, &quals) != 0) continue;
    Policy policy;
    policy.oid = Utf8(oid);
    for (uint32_t q = quals; q-- > 0;) {
      uint32_t type = 0, cps_len = 0, org_tag = 0, org_len = 0, count = 0, exp_tag = 0, exp_len = 0;
      const unsigned char *cps = nullptr, *org = nullptr, *exp = nullptr;
      const unicode *cps_text = nullptr, *org_text = nullptr, *exp_text = nullptr;
      if (KRYNT_x509PolicyQualifier(h, q, &type, &cps_len, &cps, &cps_text, &org_tag, &org_len, &org, &org_text,
                                    &count, &exp_tag, &exp_len, &exp, &exp_text) != 0)
        continue;
      PolicyQualifier qualifier;
      qualifier.type = type;
      if (type == KRYN_QUALIFIER_CPS) {
        qualifier.cps = StringText(0x16, cps, cps_len);
        policy.qualifiers.push_back(std::move(qualifier));
        continue;
      }
      if (org_tag != 0) {
        qualifier.has_organization = true;
        qualifier.organization = StringText(org_tag, org, org_len);
        for (uint32_t i = count; i-- > 0;) {
          uint32_t len = 0;
          const unsigned char *raw = nullptr;
          if (KRYNT_x509NoticeNumber(h, i, &len, &raw, nullptr) != 0) continue;
          qualifier.numbers.push_back(Copy(raw, len));
        }
      }
      if (exp_tag != 0) {
        qualifier.has_explicit_text = true;
        qualifier.explicit_text = StringText(exp_tag, exp, exp_len);
      }
      policy.qualifiers.push_back(std::move(qualifier));
    }
    ext->policies.push_back(std::move(policy));
  }
}

void ReadPoints(uint32_t h, CertExtension *ext) {
  uint32_t n = 0;
  KRYNT_x509CRLDistributionPointsInfo(h, &n);
  for (uint32_t i = 0; i < n; ++i) {
    DistributionPoint point;
    const unicode *relative = nullptr;
    if (KRYNT_x509CRLDistributionPoint(h, i, &point.flags, nullptr, nullptr, nullptr, nullptr, &relative,
                                       &point.reasons, nullptr, nullptr, nullptr, nullptr) != 0)
      continue;
    point.relative_name = Utf8(relative);
    // Every name of the point's full name and CRL issuer, in order.
    const auto names = [h, i](uint32_t field) {
      uint32_t count = 0;
      KRYNT_x509CRLDistributionPointName(h, i, field, 0, &count, nullptr, nullptr, nullptr, nullptr);
      return LibraryNames(count, [h, i, field](uint32_t k, unsigned char *t, const unsigned char **r, uint32_t *l,
                                               const unicode **tx) {
        return KRYNT_x509CRLDistributionPointName(h, i, field, k, nullptr, t, r, l, tx);
      });
    };
    if (point.flags & KRYN_DP_FULL_NAME) point.full_name = names(KRYN_DP_FULL_NAME);
    if (point.flags & KRYN_DP_CRL_ISSUER) point.crl_issuer = names(KRYN_DP_CRL_ISSUER);
    ext->points.push_back(std::move(point));
  }
}

void ReadVendor(uint32_t h, VendorAttributes *v) {
  const unicode *version = nullptr, *uri = nullptr;
  const unsigned char *root = nullptr, *enterprise = nullptr, *registry = nullptr;
  int32_t root_len = 0, enterprise_len = 0, registry_len = 0;
  uint16_t(&kq)[5] = v->values[0];
  uint16_t(&cp)[5] = v->values[1];
  const int32_t rc = KRYNT_x509DrellinExtensionInfo(h, &version, &uri, &v->flags[0], &kq[0], &kq[1], &kq[2], &kq[3],
                                                    &kq[4], &v->flags[1], &cp[0], &cp[1], &cp[2], &cp[3], &cp[4],
                                                    &v->certificate_class, &root, &root_len, &enterprise,
                                                    &enterprise_len, &registry, &registry_len);
  if (rc < 0) return;
  v->readable = true;
  v->version = Utf8(version);
  v->reference = Utf8(uri);
  v->root_label = Copy(root, static_cast<std::size_t>(root_len));
  v->enterprise_label = Copy(enterprise, static_cast<std::size_t>(enterprise_len));
  v->registry_label = Copy(registry, static_cast<std::size_t>(registry_len));
}

// The key identifiers of the extension the walk has just decoded.
void ReadKeyIdentifier(uint32_t h, CertExtension *ext) {
  KRYN_KeyIdentifiers ids{};
  ids.size = sizeof ids;
  if (KRYNT_x509KeyIdentifiers(h, &ids) != 0) return;
  if (ext->kind == KRYN_EXT_SUBJECT_KEY_ID) {
    ext->has_key_id = ids.subjectKeyId != nullptr;
    ext->key_id = Copy(ids.subjectKeyId, ids.subjectKeyIdLength);
    return;
  }
  ext->has_key_id = ids.authorityKeyId != nullptr;
  ext->key_id = Copy(ids.authorityKeyId, ids.authorityKeyIdLength);
  ext->authority_serial = Copy(ids.authorityCertSerial, ids.authorityCertSerialLength);
}

// Fills the content of `ext` from the results the walk has just left: the
// walk's last visit of this kind was this extension.
void ReadResults(uint32_t h, CertExtension *ext) {
  switch (ext->kind) {
    case KRYN_EXT_KEY_USAGE:
      KRYNT_x509KeyUsageInfo(h, &ext->key_usage);
      return;
    case KRYN_EXT_BASIC_CONSTRAINTS: {
      const unsigned char *ca = nullptr;
      const uint32_t *path = nullptr;
      KRYNT_x509BasicConstraintsInfo(h, &ca, &path);
      ext->ca = ca != nullptr && *ca != 0;
      ext->path_length = path != nullptr ? *path : 0xFFFFFFFFu;
      return;
    }
    case KRYN_EXT_SUBJECT_ALT_NAME: {
      uint32_t n = 0;
      KRYNT_x509SubjectAltNamesInfo(h, &n);
      ext->names = LibraryNames(n, [h](uint32_t i, unsigned char *t, const unsigned char **r, uint32_t *l,
                                       const unicode **tx) { return KRYNT_x509SubjectAltName(h, i, t, r, l, tx); });
      return;
    }
    case KRYN_EXT_ISSUER_ALT_NAME: {
      uint32_t n = 0;
      KRYNT_x509IssuerAltNamesInfo(h, &n);
      ext->names = LibraryNames(n, [h](uint32_t i, unsigned char *t, const unsigned char **r, uint32_t *l,
                                       const unicode **tx) { return KRYNT_x509IssuerAltName(h, i, t, r, l, tx); });
      return;
    }
    case KRYN_EXT_EXTENDED_KEY_USAGE: {
      uint32_t n = 0;
      KRYNT_x509ExtendedKeyUsageInfo(h, &n);
      for (uint32_t i = n; i-- > 0;) {
        KeyPurpose purpose;
        const unicode *oid = nullptr;
        if (KRYNT_x509ExtendedKeyUsage(h, i, &purpose.bit, &oid) != 0) continue;
        purpose.oid = Utf8(oid);
        ext->purposes.push_back(std::move(purpose));
      }
      return;
    }
    case KRYN_EXT_AUTHORITY_INFO_ACCESS: {
      uint32_t n = 0;
      KRYNT_x509AIAInfo(h, &n);
      for (uint32_t i = n; i-- > 0;) {
        AccessDescription a;
        const unsigned char *raw = nullptr;
        uint32_t len = 0;
        const unicode *text = nullptr;
        if (KRYNT_x509AIA(h, i, &a.method, &a.location.type, &raw, &len, &text) != 0) continue;
        a.location.raw = Copy(raw, len);
        a.location.text = CopyText(text);
        ext->access.push_back(std::move(a));
      }
      return;
    }
    case KRYN_EXT_CRL_DISTRIBUTION_POINTS:
      ReadPoints(h, ext);
      return;
    case KRYN_EXT_CERTIFICATE_POLICIES:
      ReadPolicies(h, ext);
      return;
    case KRYN_EXT_SECURITY_ATTRIBUTES:
      ReadVendor(h, &ext->vendor);
      return;
    case KRYN_EXT_SUBJECT_KEY_ID:
    case KRYN_EXT_AUTHORITY_KEY_ID:
      ReadKeyIdentifier(h, ext);
      return;
    default:
      return;
  }
}

int64_t Seconds(const struct tm &t) {
  struct tm copy = t;
  return static_cast<int64_t>(timegm(&copy));
}

// Reads every extension in the certificate's order, each one look-up by
// position, classified and decoded by the library.
void ReadExtensions(uint32_t h, uint32_t count, CertRecord *out) {
  for (uint32_t position = 0; position < count; ++position) {
    KRYN_ExtensionInfo info{};
    info.size = sizeof info;
    if (KRYNT_x509ExtensionAt(h, position, &info) != 0) {
      out->extensions_cut = true;
      return;
    }
    CertExtension ext;
    ext.oid = Utf8(info.oid);
    ext.kind = info.kind;
    ext.critical = info.critical != 0;
    ext.value = Copy(info.value, info.valueLength);
    if (info.type == KRYN_EXT_DECODE_ERROR) {
      ext.state = ValueState::kMalformed;
    } else if (info.decoded != 0) {
      ext.state = ValueState::kDecoded;
      ReadResults(h, &ext);
    } else if (ext.kind == KRYN_EXT_OCSP_NOCHECK) {
      ext.state = ValueState::kDecoded;
    }
    out->extensions.push_back(std::move(ext));
  }
}

}  // namespace

const char *AlgorithmName(const std::string &oid) { return KRYNT_AlgorithmName(DottedOid(oid).c_str()); }

std::string DottedOid(const std::string &oid) {
  std::string s;
  for (char c : oid) {
    if (c == '{' || c == '}') continue;
    s += c == ' ' ? '.' : c;
  }
  return s;
}

int32_t ReadCertificate(uint32_t h, const std::vector<unsigned char> &der, CertRecord *out) {
  if (der.size() > 0xFFFFFFFFu) return KRYN_E_DECODE;
  const unsigned char *tbs = nullptr, *signature = nullptr, *serial = nullptr, *modulus = nullptr, *exponent = nullptr;
  uint32_t tbs_len = 0, signature_len = 0, serial_len = 0, modulus_len = 0, exponent_len = 0, count = 0;
  const unicode *key_oid = nullptr, *signature_oid = nullptr, *subject = nullptr, *issuer = nullptr;
  const struct tm *start = nullptr, *end = nullptr;
  const int32_t *start32 = nullptr, *end32 = nullptr;
  const int32_t rc = KRYNT_x509DecodeCertificate(
      h, der.data(), static_cast<uint32_t>(der.size()), &tbs, &tbs_len, &signature, &signature_len, &serial,
      &serial_len, &modulus, &modulus_len, &exponent, &exponent_len, &key_oid, &signature_oid, &subject, &issuer,
      &start, &end, &start32, &end32, &count, &out->version, &out->key.bits);
  if (rc != 0) return rc;
  out->serial = Copy(serial, serial_len);
  out->signature = Copy(signature, signature_len);
  out->signature_oid = Utf8(signature_oid);
  out->issuer = Utf8(issuer);
  out->subject = Utf8(subject);
  out->not_before = *start;
  out->not_after = *end;
  out->not_before_seconds = Seconds(*start);
  out->not_after_seconds = Seconds(*end);
  out->not_before_32 = *start32;
  out->not_after_32 = *end32;
  out->key.oid = Utf8(key_oid);
  out->key.rsa = out->key.oid == "{1 2 840 113549 1 1 1}";
  out->key.modulus = Copy(modulus, modulus_len);
  out->key.exponent = Copy(exponent, exponent_len);
  // The other kinds' size and curve, and the signature type of the schemes
  // the tool's own table does not name.
  KRYNT_KEY_INFO info{};
  info.size = sizeof info;
  if (KRYNT_x509GetKeyInfo(h, &info) == 0) {
    if (!out->key.rsa) out->key.other_bits = info.keyBits;
    if (info.curveName != nullptr) out->key.curve = info.curveName;
    out->signature_type = info.signatureAlgorithm;
  }

  // The key's bits and the unique identifiers, for every kind of key.
  KRYN_CertificateBits bits{};
  bits.size = sizeof bits;
  if (KRYNT_x509GetCertificateBits(h, &bits) == 0) {
    out->key.key = Copy(bits.subjectPublicKey, bits.subjectPublicKeyLength);
    out->has_issuer_uid = bits.issuerUniqueIDPresent != 0;
    out->issuer_uid = Copy(bits.issuerUniqueID, bits.issuerUniqueIDLength);
    out->has_subject_uid = bits.subjectUniqueIDPresent != 0;
    out->subject_uid = Copy(bits.subjectUniqueID, bits.subjectUniqueIDLength);
  }
  ReadExtensions(h, count, out);
  return 0;
}

}  // namespace krynt::tool
