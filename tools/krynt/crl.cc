// `krynt crl FILE [--serial HEX]`: decodes one CRL (DER, or the first block
// of a PEM file) and prints its fields, its CRL extensions and every entry in
// the CRL's order, with the entry's reason code, invalidity date and other
// extensions. With --serial it looks one serial number up instead of listing
// the entries: exit status 0 when the serial is on the CRL, 1 when not.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/decode/cx509.h"
#include "core/decode/general_name.h"
#include "krynt_errors.h"
#include "krynt_x509.h"
#include "tools/krynt/format.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

std::string HexUpper(const unsigned char *p, std::size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return n == 0 ? "(empty)" : s;
}


const char *ExtensionName(uint32_t type) {
  switch (type) {
    case KRYN_EXT_AUTHORITY_KEY_ID: return "Authority Key Identifier";
    case KRYN_EXT_ISSUER_ALT_NAME: return "Issuer Alternative Name";
    case KRYN_EXT_CRL_NUMBER: return "CRL Number";
    case KRYN_EXT_REASON_CODE: return "CRL Reason Code";
    case KRYN_EXT_HOLD_INSTRUCTION_CODE: return "Hold Instruction Code";
    case KRYN_EXT_INVALIDITY_DATE: return "Invalidity Date";
    case KRYN_EXT_DELTA_CRL_INDICATOR: return "Delta CRL Indicator";
    case KRYN_EXT_ISSUING_DISTRIBUTION_POINT: return "Issuing Distribution Point";
    case KRYN_EXT_CERTIFICATE_ISSUER: return "Certificate Issuer";
    case KRYN_EXT_FRESHEST_CRL: return "Freshest CRL";
    case KRYN_EXT_AUTHORITY_INFO_ACCESS: return "Authority Information Access";
    default: return "extension";
  }
}

// An INTEGER's contents as a decimal number when they fit in 64 bits.
std::string NumberText(const unsigned char *p, uint32_t n) {
  if (n == 0) return "(empty)";
  if (n > 8 || (n == 8 && (p[0] & 0x80) != 0) || (p[0] & 0x80) != 0) return "0x" + HexUpper(p, n);
  uint64_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return std::to_string(v) + " (0x" + HexUpper(p, n) + ")";
}


std::string ReasonFlagsText(uint32_t bits) {
  static const char *const kNames[] = {"unused",     "keyCompromise",        "cACompromise",
                                       "affiliationChanged", "superseded", "cessationOfOperation",
                                       "certificateHold",    "privilegeWithdrawn", "aACompromise"};
  std::string s;
  for (int i = 0; i < 9; ++i) {
    if ((bits & (0x8000u >> i)) == 0) continue;
    if (!s.empty()) s += ", ";
    s += kNames[i];
  }
  return s.empty() ? "(none)" : s;
}

void PrintIssuingDistPt(CX509 &crl) {
  unsigned char type = 0, user = 0, ca = 0, some = 0, indirect = 0;
  const unsigned char *raw = nullptr;
  uint32_t raw_len = 0;
  const unicode *text = nullptr, *relative = nullptr;
  const int32_t rc = crl.IssuingDistPtInfo(&type, &raw, &raw_len, &text, &relative, &user, &ca, &some, &indirect);
  if (rc != 0) {
    std::printf("        (not readable: %s)\n", DescribeError(rc).c_str());
    return;
  }
  const generalNameStruct *names = crl.GetIssuingDistPtFullName();
  const uint32_t count = krynt::decode::GeneralNameCount(names);
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char t = 0;
    const unsigned char *r = nullptr;
    uint32_t l = 0;
    const unicode *s = nullptr;
    if (krynt::decode::GeneralNameAt(names, i, &t, &r, &l, &s) == 0)
      std::printf("        full name:             %s\n", GeneralNameText(t, r, l, s).c_str());
  }
  if (relative != nullptr) std::printf("        relative name:         %s\n", Utf8(relative).c_str());
  if (user) std::printf("        only user certificates\n");
  if (ca) std::printf("        only CA certificates\n");
  if (some) std::printf("        only some reasons:     %s\n", ReasonFlagsText(crl.GetIssuingDistPtReasons()).c_str());
  if (indirect) std::printf("        indirect CRL\n");
}

void PrintCrlExtensions(CX509 &crl) {
  const uint32_t n = crl.GetNumberOfCRLExtensions();
  std::printf("CRL extensions:      %u\n", n);
  // The list runs last first; print in the CRL's order.
  for (uint32_t i = n; i-- > 0;) {
    CX509::ExtensionType type = CX509::kExtNone;
    const unicode *oid = nullptr;
    unsigned char critical = 0;
    uint32_t length = 0;
    const unsigned char *encoding = nullptr;
    if (crl.CRLExtensionInfo(i, &type, &oid, &critical, &length, &encoding) != 0) continue;
    std::printf("    %s %s%s\n", ExtensionName(type), Utf8(oid).c_str(), critical ? " critical" : "");
    uint32_t num_len = 0;
    const unsigned char *number = nullptr;
    switch (type) {
      case CX509::kExtCRLNumber:
        if (crl.CRLNumberInfo(&num_len, &number) == 0)
          std::printf("        number:                %s\n", NumberText(number, num_len).c_str());
        break;
      case CX509::kExtDeltaCRLIndicator:
        if (crl.DeltaCRLIndicatorInfo(&num_len, &number) == 0)
          std::printf("        base CRL number:       %s\n", NumberText(number, num_len).c_str());
        break;
      case CX509::kExtIssuingDistributionPoint:
        PrintIssuingDistPt(crl);
        break;
      default:
        std::printf("        encoding:              %s\n", HexColons(encoding, length).c_str());
        break;
    }
  }
}

// One entry (query index `index`), its fields and extensions.
void PrintEntry(CX509 &crl, uint32_t index) {
  const unsigned char *serial = nullptr;
  uint32_t serial_len = 0, ext_count = 0;
  const struct tm *date = nullptr;
  const int32_t *time = nullptr;
  const int32_t rc = crl.CRLEntryInfo(index, &serial, &serial_len, &date, &time, &ext_count);
  if (rc != 0) {
    std::printf("  entry %u: not readable: %s\n", index, DescribeError(rc).c_str());
    return;
  }
  std::printf("  entry %u: serial %s\n", index, HexUpper(serial, serial_len).c_str());
  std::printf("      revoked:           %s\n", TimeText(date, crl.GetCurrentCRLEntryTime64()).c_str());
  for (uint32_t e = ext_count; e-- > 0;) {
    CX509::ExtensionType type = CX509::kExtNone;
    const unicode *oid = nullptr;
    unsigned char critical = 0;
    uint32_t length = 0;
    const unsigned char *value = nullptr;
    if (crl.CRLEntryExtensionInfo(e, &type, &oid, &critical, &length, &value) != 0) continue;
    const char *crit = critical ? " (critical)" : "";
    if (type == CX509::kExtReasonCode) {
      uint32_t reason = 0;
      if (crl.CRLReasonCodeInfo(&reason) == 0) {
        std::printf("      reason:            %s (%u)%s\n", NameOr(CRLReasonName(reason), "unknown reason"), reason,
                    crit);
      } else {
        std::printf("      reason:            malformed: %s\n", HexColons(value, length).c_str());
      }
    } else if (type == CX509::kExtInvalidityDate) {
      const struct tm *inv = nullptr;
      if (crl.CRLInvalidityDateInfo(&inv, nullptr) == 0)
        std::printf("      invalidity date:   %s%s\n", TimeText(inv, crl.GetInvalidityTime64()).c_str(), crit);
    } else {
      std::printf("      %s %s%s: %s\n", ExtensionName(type), Utf8(oid).c_str(), crit,
                  HexColons(value, length).c_str());
    }
  }
}

// Hexadecimal digits (colons, blanks and a 0x prefix allowed) as the
// minimal INTEGER contents of that positive number.
bool ParseSerial(const std::string &text, std::vector<unsigned char> *out) {
  std::string digits;
  std::size_t start = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? 2 : 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':' || c == ' ') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.empty()) return false;
  if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
  out->clear();
  for (std::size_t i = 0; i < digits.size(); i += 2)
    out->push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  while (out->size() > 1 && (*out)[0] == 0 && ((*out)[1] & 0x80) == 0) out->erase(out->begin());
  if (((*out)[0] & 0x80) != 0) out->insert(out->begin(), 0x00);
  return true;
}

}  // namespace

int RunCrl(const Args &args) {
  for (const std::string &a : args)
    if (a == "--check") return RunCrlCheck(args);
  std::string path, serial_text;
  bool lookup = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--serial" && i + 1 < args.size()) {
      serial_text = args[++i];
      lookup = true;
    } else if (path.empty() && args[i].rfind("--", 0) != 0) {
      path = args[i];
    } else {
      path.clear();
      break;
    }
  }
  std::vector<unsigned char> serial;
  if (path.empty() || (lookup && !ParseSerial(serial_text, &serial))) {
    std::fprintf(stderr, "usage: krynt crl FILE [--serial HEX]\n");
    return 2;
  }
  std::vector<unsigned char> der;
  std::string error;
  if (!ReadInput(path, kCrlLabels, &der, &error)) {
    std::fprintf(stderr, "krynt crl: %s\n", error.c_str());
    return 1;
  }
  CX509 crl;
  const int32_t rc = crl.DecodeCRL(der.data(), der.size());
  if (rc != 0) {
    std::fprintf(stderr, "krynt crl: %s: %s\n", path.c_str(), DescribeError(rc).c_str());
    return 1;
  }

  const uint32_t version = crl.GetCRLVersion();
  std::printf("CRL:                 %zu bytes\n", der.size());
  std::printf("version:             %u%s\n", version, version == 0 ? " (v1, no version field)" : "");
  std::printf("signature algorithm: %s %s (type %u)\n",
              NameOr(SignatureAlgorithmName(crl.GetCRLSignatureAlgorithmType()), "unknown"),
              Utf8(crl.GetCRLSignatureAlgorithmOID()).c_str(), crl.GetCRLSignatureAlgorithmType());
  std::printf("issuer:              %s\n", Utf8(crl.GetCRLIssuerName()).c_str());
  std::printf("thisUpdate:          %s\n", TimeText(crl.GetThisUpdateDate(), crl.GetThisUpdateTime64()).c_str());
  if (crl.HasNextUpdate()) {
    std::printf("nextUpdate:          %s\n", TimeText(crl.GetNextUpdateDate(), crl.GetNextUpdateTime64()).c_str());
  } else {
    std::printf("nextUpdate:          absent\n");
  }
  PrintCrlExtensions(crl);

  const uint32_t entries = crl.GetNumberOfCRLEntries();
  if (lookup) {
    uint32_t index = 0;
    const int32_t found = crl.FindCRLEntry(serial.data(), serial.size(), &index);
    if (found == KRYN_E_NOT_PRESENT) {
      std::printf("serial %s: not on the CRL (%u entries)\n", HexUpper(serial.data(), serial.size()).c_str(), entries);
      return 1;
    }
    if (found != 0) {
      std::fprintf(stderr, "krynt crl: look-up: %s\n", DescribeError(found).c_str());
      return 1;
    }
    std::printf("serial %s: revoked\n", HexUpper(serial.data(), serial.size()).c_str());
    PrintEntry(crl, index);
    return 0;
  }
  // Entries in the CRL's order; the index is the one the queries take.
  std::printf("revoked entries:     %u\n", entries);
  for (uint32_t i = entries; i-- > 0;) PrintEntry(crl, i);
  std::printf("signature:           %u octets\n", crl.GetCRLSignatureLen());
  const unsigned char *sig = crl.GetCRLSignature();
  for (uint32_t i = 0; i < crl.GetCRLSignatureLen(); i += 16) {
    const uint32_t m = crl.GetCRLSignatureLen() - i < 16 ? crl.GetCRLSignatureLen() - i : 16;
    std::printf("    %s\n", HexColons(sig + i, m).c_str());
  }
  return 0;
}

}  // namespace krynt::tool
