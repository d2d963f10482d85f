// `krynt crl FILE [--serial HEX] [--json]`: decodes one CRL (DER, or the
// first block of a PEM file) and prints its fields, its CRL extensions and
// every entry in the CRL's order, with the entry's reason code, invalidity
// date and other extensions. With --serial it looks one serial number up
// instead of listing the entries: exit status 0 when the serial is on the
// CRL, 1 when not. With --json the same as one JSON document.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "krynt_errors.h"
#include "krynt_frame.h"
#include "krynt_x509.h"
#include "tools/krynt/crl_view.h"
#include "tools/krynt/format.h"
#include "tools/krynt/json.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {

// Writes two digits for an octet, high half first, so 0A BC gives "0ABC". Empty input gives a
// visible "(empty)" rather than a blank in the output.
std::string HexUpper(const unsigned char *p, std::size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return n == 0 ? "(empty)" : s;
}

// INTEGER contents as an unsigned 64-bit value; false when negative or
// wider.
bool SmallNumber(const unsigned char *p, std::size_t n, uint64_t *out) {
  // In INTEGER contents the top bit of the first octet is the sign, so a set bit means a negative
  // number. On false *out is left as it was.
  if (n == 0 || (p[0] & 0x80) != 0) return false;
  // A positive number whose top bit would be set carries a leading 00, so a full 64-bit value
  // takes nine octets: 00 FF and seven more. Dropping the zero lets it pass the eight-octet test,
  // and n > 1 keeps the last octet of a plain zero.
  while (n > 1 && p[0] == 0) {
    ++p;
    --n;
  }
  if (n > 8) return false;
  uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  *out = v;
  return true;
}

// An INTEGER's contents as a decimal number when they fit in 64 bits.
std::string NumberText(const unsigned char *p, std::size_t n) {
  if (n == 0) return "(empty)";
  // Values shown in decimal keep their octets alongside: 04 D2 gives "1234 (0x04D2)". A negative
  // value such as FF is shown as "0xFF" alone, since the loop below would read it as 255.
  if (n > 8 || (p[0] & 0x80) != 0) return "0x" + HexUpper(p, n);
  uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return std::to_string(v) + " (0x" + HexUpper(p, n) + ")";
}

// The index is the bit's place counted from 0x8000 downwards, so the order is fixed and the length
// must match the 9 in the two loops that read it.
const char *const kReasonFlagNames[] = {"unused",     "keyCompromise",        "cACompromise",
                                        "affiliationChanged", "superseded", "cessationOfOperation",
                                        "certificateHold",    "privilegeWithdrawn", "aACompromise"};

// Tests 0x8000 down to 0x0080. For 0x6000, places 1 and 2 are set and the result is
// "keyCompromise, cACompromise"; bits below 0x0080 are ignored.
std::string ReasonFlagsText(uint32_t bits) {
  std::string s;
  for (int i = 0; i < 9; ++i) {
    if ((bits & (0x8000u >> i)) == 0) continue;
    if (!s.empty()) s += ", ";
    s += kReasonFlagNames[i];
  }
  return s.empty() ? "(none)" : s;
}

std::string NameText(const GeneralNameValue &n) {
  return GeneralNameText(n.type, n.raw, n.length, n.text.empty() ? nullptr : n.text.data());
}

// "key": {"error": {"code": rc, "name": "KRYN_E_..."}} for a value the tool
// or the library could not read.
void JsonErrorValue(Json &j, std::string_view key, int32_t rc) {
  j.Key(key).BeginObject().Key("error").BeginObject();
  j.Field("code", rc).Field("name", KRYNT_ErrorName(rc));
  j.EndObject().EndObject();
}

// The JSON document is written out whenever this much of it is made.
constexpr std::size_t kFlushSize = 1 << 20;

// The CRL's reading, printed as text or as JSON.
class CrlPrinter {
 public:
  CrlPrinter(CrlView &crl, std::size_t size) : crl_(crl), size_(size) {}

  // Both forms take null to list the CRL, or a serial number's INTEGER contents to look up.
  // KRYN_E_NOT_PRESENT from a lookup is an answer, not a failure.
  int32_t Text(const std::vector<unsigned char> *lookup);
  int32_t Json(const std::vector<unsigned char> *lookup);
  // Whether the JSON form wrote its document, also on a failure.
  bool Written() const { return written_; }

 private:
  void TextHeader();
  void TextIssuingDistPt(const CrlExtension &e);
  void TextEntry(const CrlEntry &entry);
  // Within this class the plain name Json means the method above, so the writer's type has to be
  // spelled with its namespace.
  void JsonHeader(krynt::tool::Json &j);
  void JsonNumber(krynt::tool::Json &j, std::string_view key, uint32_t type);
  void JsonIssuingDistPt(krynt::tool::Json &j);
  static void JsonExtensions(krynt::tool::Json &j, const std::vector<CrlExtension> &list);
  static void JsonEntry(krynt::tool::Json &j, const CrlEntry &entry);

  CrlView &crl_;
  std::size_t size_;
  // Filled at the start of Text and Json; the header methods and the JSON number and distribution
  // point methods read it and so must run after that.
  std::vector<CrlExtension> extensions_;
  // Stays false while a failure can still be reported as a document of its own; RunCrl reads it to
  // avoid printing a second one.
  bool written_ = false;
  std::string line_;
};

// The view finds the extension itself, so e is not read. A decoding error is printed in place and
// the rest of the header still follows.
void CrlPrinter::TextIssuingDistPt(const CrlExtension &e) {
  (void)e;
  IssuingDistPt idp;
  const int32_t rc = crl_.IssuingDistributionPoint(&idp);
  if (rc != 0) {
    std::printf("        (not readable: %s)\n", DescribeError(rc).c_str());
    return;
  }
  for (const GeneralNameValue &n : idp.full_name)
    std::printf("        full name:             %s\n", NameText(n).c_str());
  if (idp.has_relative_name)
    std::printf("        relative name:         %s\n", Utf8(idp.relative_name.data()).c_str());
  if (idp.only_user_certs) std::printf("        only user certificates\n");
  if (idp.only_ca_certs) std::printf("        only CA certificates\n");
  if (idp.only_some_reasons) std::printf("        only some reasons:     %s\n", ReasonFlagsText(idp.reasons).c_str());
  if (idp.indirect_crl) std::printf("        indirect CRL\n");
}

void CrlPrinter::TextHeader() {
  const CrlHeader &h = crl_.Header();
  std::printf("CRL:                 %zu bytes\n", size_);
  std::printf("version:             %u%s\n", h.version, h.version == 0 ? " (v1, no version field)" : "");
  std::printf("signature algorithm: %s %s (type %u)\n", NameOr(SignatureAlgorithmName(h.signature_type), "unknown"),
              Utf8(h.signature_oid).c_str(), h.signature_type);
  std::printf("issuer:              %s\n", Utf8(h.issuer).c_str());
  std::printf("thisUpdate:          %s\n", TimeText(h.this_update, h.this_update_seconds).c_str());
  if (h.next_update != nullptr) {
    std::printf("nextUpdate:          %s\n", TimeText(h.next_update, h.next_update_seconds).c_str());
  } else {
    std::printf("nextUpdate:          absent\n");
  }
  std::printf("CRL extensions:      %zu\n", extensions_.size());
  for (const CrlExtension &e : extensions_) {
    std::printf("    %s %s%s\n", NameOr(ExtensionName(e.type), "extension"), Utf8(e.oid).c_str(),
                e.critical ? " critical" : "");
    const unsigned char *number = nullptr;
    std::size_t length = 0;
    switch (e.type) {
      case KRYN_EXT_CRL_NUMBER:
        if (crl_.Number(KRYN_EXT_CRL_NUMBER, &number, &length) == 0)
          std::printf("        number:                %s\n", NumberText(number, length).c_str());
        break;
      case KRYN_EXT_DELTA_CRL_INDICATOR:
        if (crl_.Number(KRYN_EXT_DELTA_CRL_INDICATOR, &number, &length) == 0)
          std::printf("        base CRL number:       %s\n", NumberText(number, length).c_str());
        break;
      case KRYN_EXT_ISSUING_DISTRIBUTION_POINT:
        TextIssuingDistPt(e);
        break;
      default:
        std::printf("        encoding:              %s\n", HexColons(e.element, e.element_length).c_str());
        break;
    }
  }
}

// An entry's lines are made in one buffer and written at once: a CRL can
// hold a million entries.
void CrlPrinter::TextEntry(const CrlEntry &entry) {
  std::string &o = line_;
  o.assign("  entry ").append(std::to_string(entry.index)).append(": serial ");
  o.append(HexUpper(entry.serial, entry.serial_length)).append("\n");
  o.append("      revoked:           ").append(TimeText(entry.revoked, entry.revoked_seconds)).append("\n");
  for (const CrlExtension &x : entry.extensions) {
    const char *crit = x.critical ? " (critical)" : "";
    if (x.type == KRYN_EXT_REASON_CODE) {
      o.append("      reason:            ");
      // reason_rc tells whether entry.reason can be used. When it cannot, the extension's own
      // octets are shown, so the bad value is still visible.
      if (entry.reason_rc == 0) {
        o.append(NameOr(CRLReasonName(entry.reason), "unknown reason")).append(" (");
        o.append(std::to_string(entry.reason)).append(")").append(crit);
      } else {
        o.append("malformed: ").append(HexColons(x.value, x.value_length));
      }
      o.append("\n");
    } else if (x.type == KRYN_EXT_INVALIDITY_DATE) {
      if (entry.invalidity_rc == 0) {
        o.append("      invalidity date:   ").append(TimeText(&entry.invalidity, entry.invalidity_seconds));
        o.append(crit).append("\n");
      }
    } else {
      o.append("      ").append(NameOr(ExtensionName(x.type), "extension")).append(" ").append(Utf8(x.oid));
      o.append(crit).append(": ").append(HexColons(x.value, x.value_length)).append("\n");
    }
  }
  std::fwrite(o.data(), 1, o.size(), stdout);
}

int32_t CrlPrinter::Text(const std::vector<unsigned char> *lookup) {
  int32_t rc = crl_.Extensions(&extensions_);
  if (rc != 0) return rc;
  TextHeader();
  const CrlHeader &h = crl_.Header();
  CrlEntry entry;
  if (lookup != nullptr) {
    const std::string serial = HexUpper(lookup->data(), lookup->size());
    uint32_t position = 0;
    rc = crl_.FindSerial(lookup->data(), lookup->size(), &position);
    // Returned apart from the other codes because it is a result: the line is printed here, and
    // RunCrl turns the code into exit status 1.
    if (rc == KRYN_E_NOT_PRESENT) {
      std::printf("serial %s: not on the CRL (%u entries)\n", serial.c_str(), h.entries);
      return KRYN_E_NOT_PRESENT;
    }
    if (rc == 0) rc = crl_.ReadEntry(position, &entry);
    if (rc != 0) return rc;
    std::printf("serial %s: revoked\n", serial.c_str());
    TextEntry(entry);
    return 0;
  }
  std::printf("revoked entries:     %u\n", h.entries);
  for (uint32_t i = 0; i < h.entries; ++i) {
    rc = crl_.ReadEntry(i, &entry);
    if (rc != 0) {
      std::printf("  entry %u: not readable: %s\n", h.entries - 1 - i, DescribeError(rc).c_str());
      // One bad entry does not end the text listing; the JSON listing stops at the first one and
      // closes its document with the error.
      continue;
    }
    TextEntry(entry);
  }
  std::printf("signature:           %u octets\n", h.signature_length);
  for (uint32_t i = 0; i < h.signature_length; i += 16) {
    // The last line may be short: 40 octets are printed as 16, 16 and 8.
    const uint32_t m = h.signature_length - i < 16 ? h.signature_length - i : 16;
    std::printf("    %s\n", HexColons(h.signature + i, m).c_str());
  }
  return 0;
}

void CrlPrinter::JsonNumber(krynt::tool::Json &j, std::string_view key, uint32_t type) {
  for (const CrlExtension &e : extensions_) {
    // The first extension of this type decides the result, and the key is written once whichever
    // way it goes: an error object, a value with its octets, or null when no such extension is
    // found.
    if (e.type != type) continue;
    const unsigned char *number = nullptr;
    std::size_t length = 0;
    const int32_t rc = crl_.Number(type, &number, &length);
    if (rc != 0) {
      JsonErrorValue(j, key, rc);
      return;
    }
    uint64_t value = 0;
    j.Key(key).BeginObject();
    if (SmallNumber(number, length, &value)) {
      j.Field("value", value);
    } else {
      // A number that is negative or wider than 64 bits gets a null value, and the hex member
      // still gives it in full.
      j.Key("value").Null();
    }
    j.HexField("hex", number, length).EndObject();
    return;
  }
  j.Key(key).Null();
}

void CrlPrinter::JsonIssuingDistPt(krynt::tool::Json &j) {
  for (const CrlExtension &e : extensions_) {
    if (e.type != KRYN_EXT_ISSUING_DISTRIBUTION_POINT) continue;
    IssuingDistPt idp;
    const int32_t rc = crl_.IssuingDistributionPoint(&idp);
    if (rc != 0) {
      JsonErrorValue(j, "issuing_distribution_point", rc);
      return;
    }
    j.Key("issuing_distribution_point").BeginObject();
    j.Key("full_name").BeginArray();
    for (const GeneralNameValue &n : idp.full_name) j.String(NameText(n));
    j.EndArray();
    if (idp.has_relative_name) {
      j.Field("relative_name", Utf8(idp.relative_name.data()));
    } else {
      j.Key("relative_name").Null();
    }
    j.Field("only_user_certs", idp.only_user_certs).Field("only_ca_certs", idp.only_ca_certs);
    j.Key("only_some_reasons");
    // Null means the CRL does not limit its reasons. An empty array means the limit is there but
    // none of the nine named bits is set.
    if (idp.only_some_reasons) {
      j.BeginArray();
      for (int i = 0; i < 9; ++i)
        if ((idp.reasons & (0x8000u >> i)) != 0) j.String(kReasonFlagNames[i]);
      j.EndArray();
    } else {
      j.Null();
    }
    j.Field("indirect_crl", idp.indirect_crl).Field("only_attribute_certs", idp.only_attribute_certs);
    j.EndObject();
    return;
  }
  j.Key("issuing_distribution_point").Null();
}

// Serves both the CRL's list and an entry's. The list is written whole, so a reason code or CRL
// number appears here as octets besides its decoded member.
void CrlPrinter::JsonExtensions(krynt::tool::Json &j, const std::vector<CrlExtension> &list) {
  j.Key("extensions").BeginArray();
  for (const CrlExtension &e : list) {
    j.BeginObject().Field("oid", Utf8(e.oid)).Field("name", ExtensionName(e.type)).Field("critical", e.critical);
    j.HexField("value", e.value, e.value_length).EndObject();
  }
  j.EndArray();
}

void CrlPrinter::JsonEntry(krynt::tool::Json &j, const CrlEntry &entry) {
  j.BeginObject().HexField("serial", entry.serial, entry.serial_length);
  JsonTime(j, "revocation_date", entry.revoked, entry.revoked_seconds);
  // Three outcomes are kept apart: a code that was read, an entry without one (null), and one that
  // could not be read (an error object). The invalidity date below follows the same pattern.
  if (entry.reason_rc == 0) {
    j.Key("reason").BeginObject().Field("name", CRLReasonName(entry.reason)).Field("code", entry.reason).EndObject();
  } else if (entry.reason_rc == KRYN_E_NOT_PRESENT) {
    j.Key("reason").Null();
  } else {
    JsonErrorValue(j, "reason", entry.reason_rc);
  }
  if (entry.invalidity_rc == 0) {
    JsonTime(j, "invalidity_date", &entry.invalidity, entry.invalidity_seconds);
  } else if (entry.invalidity_rc == KRYN_E_NOT_PRESENT) {
    j.Key("invalidity_date").Null();
  } else {
    JsonErrorValue(j, "invalidity_date", entry.invalidity_rc);
  }
  JsonExtensions(j, entry.extensions);
  j.EndObject();
}

// Adds its members to the object that Json has opened and does not close it, as the entries follow
// in the same object.
void CrlPrinter::JsonHeader(krynt::tool::Json &j) {
  const CrlHeader &h = crl_.Header();
  j.Field("size", static_cast<uint64_t>(size_)).Field("version", h.version);
  j.Key("signature_algorithm").BeginObject();
  j.Field("name", SignatureAlgorithmName(h.signature_type)).Field("oid", Utf8(h.signature_oid));
  j.Field("type", h.signature_type).EndObject();
  j.Field("issuer", Utf8(h.issuer));
  JsonTime(j, "this_update", h.this_update, h.this_update_seconds);
  if (h.next_update != nullptr) {
    JsonTime(j, "next_update", h.next_update, h.next_update_seconds);
  } else {
    j.Key("next_update").Null();
  }
  JsonNumber(j, "crl_number", KRYN_EXT_CRL_NUMBER);
  JsonNumber(j, "delta_crl_indicator", KRYN_EXT_DELTA_CRL_INDICATOR);
  JsonIssuingDistPt(j);
  JsonExtensions(j, extensions_);
}

int32_t CrlPrinter::Json(const std::vector<unsigned char> *lookup) {
  int32_t rc = crl_.Extensions(&extensions_);
  if (rc != 0) return rc;
  const CrlHeader &h = crl_.Header();
  CrlEntry entry;
  krynt::tool::Json j;
  j.BeginObject();
  if (lookup != nullptr) {
    uint32_t position = 0;
    rc = crl_.FindSerial(lookup->data(), lookup->size(), &position);
    if (rc == 0) rc = crl_.ReadEntry(position, &entry);
    // Not present goes on to be written as revoked false. Another failure leaves before output,
    // with written_ false, so RunCrl can print the error document.
    if (rc != 0 && rc != KRYN_E_NOT_PRESENT) return rc;
    j.Field("issuer", Utf8(h.issuer)).HexField("serial", lookup->data(), lookup->size());
    j.Field("revoked", rc == 0);
    if (rc == 0) {
      j.Key("entry");
      JsonEntry(j, entry);
    }
    j.EndObject().Print();
    written_ = true;
    return rc;
  }
  JsonHeader(j);
  j.Field("revoked_count", h.entries);
  j.Key("entries").BeginArray();
  // The entries are written as they are made: the document of a large CRL
  // is several times its size.
  for (uint32_t i = 0; i < h.entries; ++i) {
    rc = crl_.ReadEntry(i, &entry);
    if (rc != 0) {
      // Part of the document may be out already: it ends with the error.
      j.EndArray().Key("error").BeginObject();
      j.Field("code", rc).Field("name", KRYNT_ErrorName(rc)).Field("message", DescribeError(rc));
      j.EndObject().EndObject().Print();
      written_ = true;
      return rc;
    }
    JsonEntry(j, entry);
    // kFlushSize is 1048576 characters, tested after a whole entry, so the text can run past it by
    // part of an entry.
    if (j.Text().size() >= kFlushSize) j.Flush();
  }
  j.EndArray();
  j.HexField("signature", h.signature, h.signature_length);
  j.EndObject().Print();
  written_ = true;
  return 0;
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
  // Digits are paired from the left, so an odd count needs a zero in front: "abc" becomes 0A BC,
  // not AB 0C.
  if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
  out->clear();
  for (std::size_t i = 0; i < digits.size(); i += 2)
    out->push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  // Counts the leading zeros that can go. A zero is kept when it is the last octet or when the
  // next one has its top bit set: 00 00 80 becomes 00 80.
  std::size_t lead = 0;
  while (out->size() - lead > 1 && (*out)[lead] == 0 && ((*out)[lead + 1] & 0x80) == 0) ++lead;
  out->erase(out->begin(), out->begin() + static_cast<std::ptrdiff_t>(lead));
  // A first octet with its top bit set would read as negative, so a zero goes in front: "ff"
  // becomes 00 FF. FindSerial is then given the contents in minimal form, as DER writes them.
  if (((*out)[0] & 0x80) != 0) out->insert(out->begin(), 0x00);
  return true;
}

// A failure: the message on stderr and, with --json, the error document.
int Fail(bool json, int32_t rc, const std::string &message) {
  return Failure(json, rc, message);
}

}  // namespace

int RunCrl(const Args &given) {
  // Looked for first, so that RunCrlCheck gets the arguments untouched, --json included.
  for (const std::string &a : given)
    if (a == "--check") return RunCrlCheck(given);
  Args args = given;
  const bool json = TakeJsonFlag(&args);
  std::string path, serial_text;
  bool lookup = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--serial" && i + 1 < args.size()) {
      serial_text = args[++i];
      lookup = true;
    } else if (path.empty() && args[i].rfind("--", 0) != 0) {
      path = args[i];
    } else {
      // An empty path is the mark for bad arguments. A second file name, an unknown option or a
      // --serial without its value ends here and leads to a usage message below.
      path.clear();
      break;
    }
  }
  std::vector<unsigned char> serial;
  // Tested before the path, so a bad serial number is named in the message even when no file was
  // given either.
  if (lookup && !ParseSerial(serial_text, &serial))
    return UsageError(BadValue("--serial", serial_text, "takes a serial number in hexadecimal"),
                      "usage: krynt crl FILE [--serial HEX] [--json]\n");
  if (path.empty()) return UsageError("", "usage: krynt crl FILE [--serial HEX] [--json]\n");
  std::vector<unsigned char> der;
  std::string error;
  // ReadInput reports a failure as a message, so its opening words choose the code: "cannot open"
  // means the file, and other text is taken as bad content.
  if (!ReadInput(path, kCrlLabels, &der, &error))
    return Fail(json, error.rfind("cannot open", 0) == 0 ? KRYN_E_FILE_OPEN : KRYN_E_BAD_FORMAT, error);
  CrlView crl;
  int32_t rc = crl.Decode(der);
  if (rc != 0) return Fail(json, rc, path + ": " + DescribeError(rc));
  CrlPrinter printer(crl, der.size());
  rc = json ? printer.Json(lookup ? &serial : nullptr) : printer.Text(lookup ? &serial : nullptr);
  if (rc == KRYN_E_NOT_PRESENT && lookup) return 1;  // the serial is not on the CRL
  // With --json, a document that is already out must not be followed by a second one, so Fail is
  // then told false and reports on stderr alone.
  if (rc != 0) return Fail(json && !printer.Written(), rc, path + ": " + DescribeError(rc));
  return 0;
}

}  // namespace krynt::tool
