// `krynt x509 FILE`: decodes a certificate (DER, or every CERTIFICATE block
// of a PEM file) and prints every field and extension the decoder reads, in
// the certificate's order, the way `openssl x509 -text` lays them out.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/decode/cx509.h"
#include "core/frame/errors.h"
#include "krynt_encode.h"
#include "krynt_x509.h"
#include "tools/krynt/format.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {
namespace {

// ---- text ---------------------------------------------------------------------

// A string element's contents by its tag: UTF-8 as it is, BMPString as
// UTF-16 big-endian, every other kind one octet per character. Contents that
// hold a 0 are written as "#" and the hexadecimal octets of the element, as
// the library writes such name values, so the text is never cut at the 0.
std::string StringText(uint32_t tag, const unsigned char *raw, uint32_t len) {
  std::vector<unicode> units;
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
      static const char kDigits[] = "0123456789ABCDEF";
      s += kDigits[b >> 4];
      s += kDigits[b & 15];
    }
    return s;
  }
  if (tag == 0x0C) return std::string(reinterpret_cast<const char *>(raw), len);
  if (tag == 0x1E) {
    for (uint32_t i = 0; i + 1 < len; i += 2) units.push_back(static_cast<unicode>((raw[i] << 8) | raw[i + 1]));
  } else {
    for (uint32_t i = 0; i < len; ++i) units.push_back(raw[i]);
  }
  units.push_back(0);
  return Utf8(units.data());
}

// A hexadecimal block, 15 octets per line.
void PrintHexBlock(const unsigned char *p, uint32_t n, const char *indent) {
  for (uint32_t i = 0; i < n; i += 15) {
    const uint32_t m = n - i < 15 ? n - i : 15;
    std::printf("%s%s%s\n", indent, HexColons(p + i, m).c_str(), i + m < n ? ":" : "");
  }
}


// ---- names of identifiers ------------------------------------------------------

struct Named {
  const char *oid;
  const char *name;
};

const char *OidName(const std::string &oid) {
  static const Named kNames[] = {
      {"{1 2 840 113549 1 1 1}", "rsaEncryption"},       {"{1 2 840 10045 2 1}", "id-ecPublicKey"},
      {"{1 2 840 10040 4 1}", "dsaEncryption"},          {"{1 3 101 112}", "ED25519"},
      {"{1 3 101 113}", "ED448"},                        {"{1 2 840 113549 1 1 10}", "rsassaPss"},
      {"{1 2 840 10045 4 3 2}", "ecdsa-with-SHA256"},    {"{1 2 840 10045 4 3 3}", "ecdsa-with-SHA384"},
      {"{1 2 840 10045 4 3 4}", "ecdsa-with-SHA512"},    {"{1 2 840 10040 4 3}", "dsaWithSHA1"},
      {"{2 16 840 1 101 3 4 3 2}", "dsa_with_SHA256"},   {"{1 2 840 113549 1 1 14}", "sha224WithRSAEncryption"},
  };
  for (const Named &n : kNames)
    if (oid == n.oid) return n.name;
  return nullptr;
}

const char *ExtensionName(uint32_t type) {
  switch (type) {
    case KRYN_EXT_AUTHORITY_KEY_ID: return "Authority Key Identifier";
    case KRYN_EXT_SUBJECT_KEY_ID: return "Subject Key Identifier";
    case KRYN_EXT_KEY_USAGE: return "Key Usage";
    case KRYN_EXT_PRIVATE_KEY_USAGE_PERIOD: return "Private Key Usage Period";
    case KRYN_EXT_CERTIFICATE_POLICIES: return "Certificate Policies";
    case KRYN_EXT_POLICY_MAPPINGS: return "Policy Mappings";
    case KRYN_EXT_SUBJECT_ALT_NAME: return "Subject Alternative Name";
    case KRYN_EXT_ISSUER_ALT_NAME: return "Issuer Alternative Name";
    case KRYN_EXT_SUBJECT_DIRECTORY_ATTRIBUTES: return "Subject Directory Attributes";
    case KRYN_EXT_BASIC_CONSTRAINTS: return "Basic Constraints";
    case KRYN_EXT_NAME_CONSTRAINTS: return "Name Constraints";
    case KRYN_EXT_POLICY_CONSTRAINTS: return "Policy Constraints";
    case KRYN_EXT_CRL_DISTRIBUTION_POINTS: return "CRL Distribution Points";
    case KRYN_EXT_EXTENDED_KEY_USAGE: return "Extended Key Usage";
    case KRYN_EXT_AUTHORITY_INFO_ACCESS: return "Authority Information Access";
    case KRYN_EXT_SECURITY_ATTRIBUTES: return "Security Attributes";
    case KRYN_EXT_CRL_NUMBER: return "CRL Number";
    case KRYN_EXT_REASON_CODE: return "CRL Reason Code";
    case KRYN_EXT_HOLD_INSTRUCTION_CODE: return "Hold Instruction Code";
    case KRYN_EXT_INVALIDITY_DATE: return "Invalidity Date";
    case KRYN_EXT_DELTA_CRL_INDICATOR: return "Delta CRL Indicator";
    case KRYN_EXT_ISSUING_DISTRIBUTION_POINT: return "Issuing Distribution Point";
    case KRYN_EXT_CERTIFICATE_ISSUER: return "Certificate Issuer";
    case KRYN_EXT_INHIBIT_ANY_POLICY: return "Inhibit Any Policy";
    case KRYN_EXT_FRESHEST_CRL: return "Freshest CRL";
    case KRYN_EXT_OCSP_NOCHECK: return "OCSP No Check";
    default: return nullptr;
  }
}

// ---- extension values -----------------------------------------------------------


// Prints `count` names read by `at`, one per line.
template <typename At>
void PrintNames(uint32_t count, const char *indent, At at) {
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char type = 0;
    const unsigned char *raw = nullptr;
    uint32_t len = 0;
    const unicode *text = nullptr;
    const int32_t rc = at(i, &type, &raw, &len, &text);
    if (rc != 0) {
      std::printf("%s<name %u unreadable: %d>\n", indent, i, rc);
      continue;
    }
    std::printf("%s%s\n", indent, GeneralNameText(type, raw, len, text).c_str());
  }
}

void PrintKeyUsage(uint16_t usage) {
  static const char *const kBits[] = {"Digital Signature", "Non Repudiation", "Key Encipherment",
                                      "Data Encipherment", "Key Agreement",   "Certificate Sign",
                                      "CRL Sign",          "Encipher Only",   "Decipher Only"};
  std::string s;
  for (int i = 0; i < 9; ++i) {
    if (usage & (0x8000 >> i)) s += (s.empty() ? "" : ", ") + std::string(kBits[i]);
  }
  std::printf("                %s (0x%04x)\n", s.empty() ? "none" : s.c_str(), usage);
}

void PrintReasons(uint32_t reasons) {
  static const char *const kReasons[] = {"Unused",     "Key Compromise",         "CA Compromise",
                                         "Affiliation Changed", "Superseded", "Cessation Of Operation",
                                         "Certificate Hold",    "Privilege Withdrawn", "AA Compromise"};
  std::string s;
  for (int i = 0; i < 9; ++i) {
    if (reasons & (0x8000u >> i)) s += (s.empty() ? "" : ", ") + std::string(kReasons[i]);
  }
  std::printf("                Reasons: %s\n", s.empty() ? "none" : s.c_str());
}

void PrintPolicies(CX509 &x) {
  const uint32_t n = x.GetNumberOfCertificatePolicies();
  // The decoder lists the last policy first; print the certificate's order.
  for (uint32_t p = n; p-- > 0;) {
    const unicode *oid = nullptr;
    uint32_t quals = 0;
    if (x.GetCertificatePolicy(p, &oid, &quals) != 0) continue;
    std::printf("                Policy: %s\n", Utf8(oid).c_str());
    for (uint32_t q = quals; q-- > 0;) {
      uint32_t type = 0, cps_len = 0, org_tag = 0, org_len = 0, count = 0, exp_tag = 0, exp_len = 0;
      const unsigned char *cps = nullptr, *org = nullptr, *exp = nullptr;
      const unicode *cps_text = nullptr, *org_text = nullptr, *exp_text = nullptr;
      if (x.GetPolicyQualifier(q, &type, &cps_len, &cps, &cps_text, &org_tag, &org_len, &org, &org_text, &count,
                               &exp_tag, &exp_len, &exp, &exp_text) != 0)
        continue;
      if (type == KRYN_QUALIFIER_CPS) {
        std::printf("                  CPS: %s\n", StringText(0x16, cps, cps_len).c_str());
        continue;
      }
      std::printf("                  User Notice:\n");
      if (org_tag != 0) {
        std::printf("                    Organization: %s\n", StringText(org_tag, org, org_len).c_str());
        std::string numbers;
        for (uint32_t i = count; i-- > 0;) {
          uint32_t len = 0;
          const unsigned char *raw = nullptr;
          if (x.GetNoticeNumber(i, &len, &raw, nullptr) != 0) continue;
          uint64_t v = 0;
          for (uint32_t k = 0; k < len && k < 8; ++k) v = (v << 8) | raw[k];
          numbers += (numbers.empty() ? "" : ", ") + (len <= 8 ? std::to_string(v) : "0x" + HexColons(raw, len));
        }
        std::printf("                    Numbers: %s\n", numbers.c_str());
      }
      if (exp_tag != 0)
        std::printf("                    Explicit Text: %s\n", StringText(exp_tag, exp, exp_len).c_str());
    }
  }
}

void PrintVendor(const CX509 &x) {
  const unicode *version = nullptr, *uri = nullptr;
  unsigned char kq_flag = 0, cp_flag = 0;
  uint16_t kq[5] = {}, cp[5] = {}, cls = 0;
  const unsigned char *root = nullptr, *enterprise = nullptr, *registry = nullptr;
  int32_t root_len = 0, enterprise_len = 0, registry_len = 0;
  const int32_t rc = x.GetDrellinExtensionInfo(&version, &uri, &kq_flag, &kq[0], &kq[1], &kq[2], &kq[3], &kq[4],
                                               &cp_flag, &cp[0], &cp[1], &cp[2], &cp[3], &cp[4], &cls, &root,
                                               &root_len, &enterprise, &enterprise_len, &registry, &registry_len);
  if (rc < 0) {
    std::printf("                <not readable>\n");
    return;
  }
  std::printf("                Version: %s\n", Utf8(version).c_str());
  if (uri != nullptr && uri[0] != 0) std::printf("                Reference: %s\n", Utf8(uri).c_str());
  const char *names[2] = {"Key quality", "Crypto-process quality"};
  const unsigned char flags[2] = {kq_flag, cp_flag};
  const uint16_t *values[2] = {kq, cp};
  for (int i = 0; i < 2; ++i) {
    std::printf("                %s: flag 0x%02x, compusec %u/%u, crypto %u/%u, key storage %u\n", names[i],
                flags[i], values[i][0], values[i][1], values[i][2], values[i][3], values[i][4]);
  }
  std::printf("                Certificate class: %u\n", cls);
  std::printf("                Root label: %s\n", HexColons(root, static_cast<uint32_t>(root_len)).c_str());
  std::printf("                Registry label: %s\n", HexColons(registry, static_cast<uint32_t>(registry_len)).c_str());
  std::printf("                Enterprise label: %s\n",
              HexColons(enterprise, static_cast<uint32_t>(enterprise_len)).c_str());
}

// The value of the extension just visited, by its type.
void PrintExtensionValue(CX509 &x, uint32_t type, const extensionStruct &record) {
  switch (type) {
    case KRYN_EXT_KEY_USAGE:
      PrintKeyUsage(x.GetKeyUsage());
      return;
    case KRYN_EXT_BASIC_CONSTRAINTS: {
      const unsigned char *ca = nullptr;
      const uint32_t *path = nullptr;
      x.GetBasicConstraintsInfo(&ca, &path);
      std::string s = std::string("CA:") + (*ca ? "TRUE" : "FALSE");
      if (*path != CX509::kNoPathLength) s += ", pathlen:" + std::to_string(*path);
      std::printf("                %s\n", s.c_str());
      return;
    }
    case KRYN_EXT_SUBJECT_ALT_NAME:
      PrintNames(x.GetNumberOfSubjectAltNames(), "                ",
                 [&](uint32_t i, unsigned char *t, const unsigned char **r, uint32_t *l, const unicode **tx) {
                   return x.GetSubjectAltName(i, t, r, l, tx);
                 });
      return;
    case KRYN_EXT_ISSUER_ALT_NAME:
      PrintNames(x.GetNumberOfIssuerAltNames(), "                ",
                 [&](uint32_t i, unsigned char *t, const unsigned char **r, uint32_t *l, const unicode **tx) {
                   return x.GetIssuerAltName(i, t, r, l, tx);
                 });
      return;
    case KRYN_EXT_SUBJECT_KEY_ID:
      std::printf("                %s\n", HexColons(x.GetSubjectKeyIdentifier(), x.GetSubjectKeyIdentifierLen()).c_str());
      return;
    case KRYN_EXT_AUTHORITY_KEY_ID:
      if (x.GetAuthorityKeyIdentifierLen() != 0)
        std::printf("                keyid:%s\n",
                    HexColons(x.GetAuthorityKeyIdentifier(), x.GetAuthorityKeyIdentifierLen()).c_str());
      else
        std::printf("                (no key identifier)\n");
      return;
    case KRYN_EXT_EXTENDED_KEY_USAGE: {
      static const char *const kNames[] = {"Any Extended Key Usage", "TLS Web Server Authentication",
                                           "TLS Web Client Authentication", "Code Signing", "E-mail Protection",
                                           "Time Stamping", "OCSP Signing"};
      for (uint32_t i = x.GetNumberOfExtendedKeyUsages(); i-- > 0;) {
        uint32_t bit = 0;
        const unicode *oid = nullptr;
        if (x.GetExtendedKeyUsage(i, &bit, &oid) != 0) continue;
        const char *name = nullptr;
        for (int b = 0; b < 7; ++b)
          if (bit == (1u << b)) name = kNames[b];
        std::printf("                %s%s%s\n", name != nullptr ? name : "", name != nullptr ? " " : "",
                    Utf8(oid).c_str());
      }
      return;
    }
    case KRYN_EXT_CRL_DISTRIBUTION_POINTS: {
      uint32_t n = 0;
      x.CRLDistributionPointsInfo(&n);
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t flags = 0, reasons = 0, full = 0, issuers = 0;
        const unicode *relative = nullptr;
        if (x.CRLDistributionPoint(i, &flags, &relative, &reasons, &full, &issuers) != 0) continue;
        if (flags & KRYN_DP_FULL_NAME) {
          std::printf("                Full Name:\n");
          PrintNames(full, "                  ",
                     [&](uint32_t j, unsigned char *t, const unsigned char **r, uint32_t *l, const unicode **tx) {
                       return x.DistributionPointName(j, t, r, l, tx);
                     });
        }
        if (flags & KRYN_DP_RELATIVE_NAME) std::printf("                Relative Name: %s\n", Utf8(relative).c_str());
        if (flags & KRYN_DP_REASONS) PrintReasons(reasons);
        if (flags & KRYN_DP_CRL_ISSUER) {
          std::printf("                CRL Issuer:\n");
          PrintNames(issuers, "                  ",
                     [&](uint32_t j, unsigned char *t, const unsigned char **r, uint32_t *l, const unicode **tx) {
                       return x.CRLIssuer(j, t, r, l, tx);
                     });
        }
        if (flags == 0) std::printf("                (empty distribution point)\n");
      }
      return;
    }
    case KRYN_EXT_AUTHORITY_INFO_ACCESS: {
      uint32_t n = 0;
      x.numberOfAuthorityInfoAccess(&n);
      for (uint32_t i = n; i-- > 0;) {
        uint32_t method = 0;
        unsigned char t = 0;
        const unsigned char *raw = nullptr;
        uint32_t len = 0;
        const unicode *text = nullptr;
        if (x.AuthorityInfoAccessInfo(i, &method, &t, &raw, &len, &text) != 0) continue;
        const char *m = method == KRYN_AIA_OCSP ? "OCSP" : method == KRYN_AIA_CA_ISSUERS ? "CA Issuers" : "Other";
        std::printf("                %s - %s\n", m, GeneralNameText(t, raw, len, text).c_str());
      }
      return;
    }
    case KRYN_EXT_CERTIFICATE_POLICIES:
      PrintPolicies(x);
      return;
    case KRYN_EXT_SECURITY_ATTRIBUTES:
      PrintVendor(x);
      return;
    case KRYN_EXT_OCSP_NOCHECK:
      std::printf("                present\n");
      return;
    default:
      // Not decoded (or not decodable): the value's octets.
      PrintHexBlock(record.extnValue.data, record.extnValue.length, "                ");
      return;
  }
}

void PrintExtensions(CX509 &x) {
  std::vector<const extensionStruct *> records;
  for (const extensionStruct *r = x.GetExtensionRecords(); r != nullptr; r = r->next) records.push_back(r);
  if (records.empty()) return;
  std::printf("        X509v3 extensions:\n");
  // The walk runs from the last extension to the first. To print in the
  // certificate's order, visit each record directly: a visit decodes the
  // value it reaches, so the results then describe it.
  for (std::size_t k = records.size(); k-- > 0;) {
    const uint32_t type = x.GetExtensionAt(records[k], nullptr, nullptr, nullptr, nullptr);
    const extensionStruct &r = *records[k];
    const uint32_t known = CX509::getExtensionType(r.extnID.data, r.extnID.length);
    const char *name = ExtensionName(known);
    std::printf("            %s%s%s:%s\n", name != nullptr ? name : "", name != nullptr ? " " : "",
                Utf8(r.oidText).c_str(), r.criticalFlag ? " critical" : "");
    if (type == KRYN_EXT_DECODE_ERROR) {
      std::printf("                <malformed value>\n");
      PrintHexBlock(r.extnValue.data, r.extnValue.length, "                ");
      continue;
    }
    PrintExtensionValue(x, type, r);
  }
}

int PrintCertificate(CX509 &x) {
  std::printf("Certificate:\n    Data:\n");
  std::printf("        Version: %u\n", x.GetVersionNumber());
  std::printf("        Serial Number: %s\n", HexColons(x.GetSerialNumber(), x.GetSerialNumberLen()).c_str());
  const std::string sig_oid = Utf8(x.GetSignatureKeyAlgorithmOID());
  const char *sig_name = SignatureAlgorithmName(x.GetSignatureAlgorithmType());
  if (sig_name == nullptr) sig_name = OidName(sig_oid);
  std::printf("        Signature Algorithm: %s%s%s (type %u)\n", sig_name != nullptr ? sig_name : "",
              sig_name != nullptr ? " " : "", sig_oid.c_str(), x.GetSignatureAlgorithmType());
  std::printf("        Issuer: %s\n", Utf8(x.GetIssuerName()).c_str());
  std::printf("        Validity\n");
  std::printf("            Not Before: %s\n", TimeText(x.GetStartDate(), x.GetStartTime64(), x.GetStartTime()).c_str());
  std::printf("            Not After : %s\n", TimeText(x.GetEndDate(), x.GetEndTime64(), x.GetEndTime()).c_str());
  std::printf("        Subject: %s\n", Utf8(x.GetSubjectName()).c_str());
  std::printf("        Subject Public Key Info:\n");
  const std::string key_oid = Utf8(x.GetPublicKeyAlgorithmOID());
  const char *key_name = OidName(key_oid);
  std::printf("            Public Key Algorithm: %s%s%s\n", key_name != nullptr ? key_name : "",
              key_name != nullptr ? " " : "", key_oid.c_str());
  if (x.IsRSAKey()) {
    std::printf("                Public-Key: (%u bit)\n                Modulus:\n", x.GetKeySize());
    PrintHexBlock(x.GetKeyModulus(), x.GetKeyModulusLen(), "                    ");
    uint64_t e = 0;
    const uint32_t n = x.GetKeyExponentLen();
    for (uint32_t i = 0; i < n && i < 8; ++i) e = (e << 8) | x.GetKeyExponent()[i];
    if (n <= 8)
      std::printf("                Exponent: %llu (0x%llx)\n", static_cast<unsigned long long>(e),
                  static_cast<unsigned long long>(e));
    else
      std::printf("                Exponent: %s\n", HexColons(x.GetKeyExponent(), n).c_str());
  } else {
    std::printf("                Public key:\n");
    PrintHexBlock(x.GetSubjectPublicKey(), x.GetSubjectPublicKeyLen(), "                    ");
  }
  if (x.GetIssuerUniqueIDLen() != 0)
    std::printf("        Issuer Unique ID: %s\n", HexColons(x.GetIssuerUniqueID(), x.GetIssuerUniqueIDLen()).c_str());
  if (x.GetSubjectUniqueIDLen() != 0)
    std::printf("        Subject Unique ID: %s\n",
                HexColons(x.GetSubjectUniqueID(), x.GetSubjectUniqueIDLen()).c_str());
  PrintExtensions(x);
  std::printf("    Signature Algorithm: %s%s%s\n", sig_name != nullptr ? sig_name : "", sig_name != nullptr ? " " : "",
              sig_oid.c_str());
  std::printf("    Signature Value:\n");
  PrintHexBlock(x.GetSignature(), x.GetSignatureLen(), "        ");
  return 0;
}

}  // namespace

// Every certificate of the file (each CERTIFICATE block of a PEM bundle), in
// order; one that does not decode is reported and the rest still printed.
int RunX509(const Args &args) {
  std::vector<Input> inputs;
  int exit_code = 0;
  if (!ReadFileInputs("x509", args, kCertificateLabels, &inputs, &exit_code)) return exit_code;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    CX509 x;
    const int32_t rc = x.Decode(inputs[i].der.data(), inputs[i].der.size());
    if (rc != 0) {
      const ErrorInfo *info = FindError(rc);
      const std::string which = inputs.size() > 1 ? " (certificate " + std::to_string(i + 1) + ")" : "";
      std::fprintf(stderr, "krynt x509: %s%s is not a certificate the decoder reads: %d (%s)\n", args[0].c_str(),
                   which.c_str(), rc, info != nullptr ? info->meaning : "unknown error");
      exit_code = 1;
      continue;
    }
    PrintCertificate(x);
  }
  return exit_code;
}

}  // namespace krynt::tool
