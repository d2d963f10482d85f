// `krynt crl FILE --json` against `openssl crl -noout -text` on the same
// files: header fields, CRL extensions, the issuing distribution point and
// every entry (serial, revocation date, reason, invalidity date, entry
// extensions) must say what OpenSSL says. The names of an issuing
// distribution point must read as the library reads the same GeneralNames in
// a certificate, 0 octets included; look-ups and failures are documents too.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "krynt_decode.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

// Strips spaces only; tabs stay. A string without any other character gives an empty result, so
// `b` is used only when it is a valid position.
std::string Trim(const std::string &s) {
  const std::size_t a = s.find_first_not_of(' ');
  const std::size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// For a blank line this is its length, so an empty line counts as indent 0 and ends an indented
// block.
std::size_t Indent(const std::string &line) {
  const std::size_t a = line.find_first_not_of(' ');
  return a == std::string::npos ? line.size() : a;
}

// "Dec  1 12:00:00 2026 GMT" as "2026-12-01T12:00:00Z".
std::string OpenSSLDate(const std::string &text) {
  // Three letters a month, so position / 3 + 1 is the month's number: "Dec" is at 33 and gives 12.
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  char month[4] = {};
  int day = 0, h = 0, m = 0, s = 0, year = 0;
  // "%d" skips the double space before a one-digit day. Text that does not fit comes back with a
  // "?" in front, which makes the comparison fail and show it, where an empty or zero date might
  // go unnoticed.
  if (std::sscanf(text.c_str(), "%3s %d %d:%d:%d %d GMT", month, &day, &h, &m, &s, &year) != 6) return "?" + text;
  char b[64];
  std::snprintf(b, sizeof b, "%04d-%02zu-%02dT%02d:%02d:%02dZ", year, kMonths.find(month) / 3 + 1, day, h, m, s);
  return b;
}

// Brings serials to one spelling, since the two sides may differ in case and in leading zeros:
// "0080c0ffee" becomes "80C0FFEE". Serial 0 becomes the empty string, as it does with
// upper().lstrip('0') in kJsonSummary.
std::string StripZeros(const std::string &hex) {
  std::string s;
  for (char c : hex) s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::size_t a = s.find_first_not_of('0');
  return a == std::string::npos ? "" : s.substr(a);
}

// "O = Krynt Tests, CN = CA Partition" in the library's form
// "O=Krynt Tests.CN=CA Partition" (for names without separators in values).
std::string LibraryName(std::string s) {
  for (std::size_t at; (at = s.find(" = ")) != std::string::npos;) s.replace(at, 3, "=");
  for (std::size_t at; (at = s.find(", ")) != std::string::npos;) s.replace(at, 2, ".");
  return s;
}

// What `openssl crl -noout -text` says about a CRL, in the summary form the
// tool's JSON is reduced to below: one "key=value" line per header field,
// "ext=NAME|CRITICAL" per CRL extension, the issuing distribution point's
// names and flags, and "SERIAL|REVOKED|REASON|INVALIDITY|EXTENSIONS" per entry.
std::string OpenSSLSummary(const std::string &text) {
  // OpenSSL's reason texts with their CRLReason codes; 7 is not assigned. The look-ups use at(),
  // so a text missing here throws and fails the test and does not pass as some default.
  static const std::map<std::string, int> kReasons = {
      {"Unspecified", 0},         {"Key Compromise", 1}, {"CA Compromise", 2},   {"Affiliation Changed", 3},
      {"Superseded", 4},          {"Cessation Of Operation", 5}, {"Certificate Hold", 6},
      {"Remove From CRL", 8},     {"Privilege Withdrawn", 9},    {"AA Compromise", 10}};
  // The same texts as they appear in onlySomeReasons, mapped to the names that the tool's JSON
  // uses.
  static const std::map<std::string, std::string> kFlagReasons = {
      {"Unused", "unused"},
      {"Key Compromise", "keyCompromise"},
      {"CA Compromise", "cACompromise"},
      {"Affiliation Changed", "affiliationChanged"},
      {"Superseded", "superseded"},
      {"Cessation Of Operation", "cessationOfOperation"},
      {"Certificate Hold", "certificateHold"},
      {"Privilege Withdrawn", "privilegeWithdrawn"},
      {"AA Compromise", "aACompromise"}};
  // All lines are kept because the parsing looks ahead: an extension's value is on the line after
  // its heading, and the distribution point spans several.
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  // Collected apart and joined at the end in a fixed order, so the summary does not depend on
  // where OpenSSL prints an extension. A "-" stands for an absent value, as in kJsonSummary.
  std::string head, exts, idp, entries;
  std::string number = "-", delta = "-";
  struct Entry {
    std::string serial, revoked, reason = "-", invalidity = "-", names;
  };
  std::vector<Entry> list;
  bool in_revoked = false;
  std::string idp_text;  // the issuing distribution point's lines, joined
  std::vector<std::string> full;
  std::string relative = "-", reasons = "-";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    const std::string t = Trim(line);
    const std::string next = i + 1 < lines.size() ? Trim(lines[i + 1]) : "";
    // Only a line that starts with these words counts, so "No Revoked Certificates." leaves the
    // flag unset and the list empty.
    if (line.rfind("Revoked Certificates:", 0) == 0) in_revoked = true;
    // With an indent of exactly four spaces this is the outer algorithm, after the last entry. The
    // one inside the signed part is indented further and becomes "sig=" below.
    if (line.rfind("    Signature Algorithm:", 0) == 0) break;
    if (!in_revoked) {
      // "Version 2 (0x1)" gives "2": the text from offset 8 up to the next space.
      if (t.rfind("Version ", 0) == 0) head += "version=" + t.substr(8, t.find(' ', 8) - 8) + "\n";
      if (t.rfind("Signature Algorithm: ", 0) == 0) head += "sig=" + t.substr(21) + "\n";
      if (t.rfind("Last Update: ", 0) == 0) head += "this=" + OpenSSLDate(t.substr(13)) + "\n";
      if (t.rfind("Next Update: ", 0) == 0)
        head += "next=" + (t.substr(13) == "NONE" ? std::string("absent") : OpenSSLDate(t.substr(13))) + "\n";
      // An indent of 12 marks an extension's heading; its value lies deeper.
      if (Indent(line) == 12 && t.rfind("X509v3 ", 0) == 0) {
        // "X509v3 Issuing Distribution Point: critical" gives the name between the prefix and the
        // colon, and "True", spelled as Python prints a bool.
        const bool critical = t.size() > 9 && t.substr(t.size() - 9) == " critical";
        const std::string name = t.substr(7, t.find(':') - 7);
        exts += "ext=" + name + "|" + (critical ? "True" : "False") + "\n";
        if (name == "CRL Number") number = next;
        if (name == "Delta CRL Indicator") delta = next;
        if (name == "Issuing Distribution Point") {
          std::string label;
          // Labels of the distribution point are indented by 16 and their values by more, so
          // `label` says how to read the value lines that follow. The first line at 12 or less
          // ends the block.
          for (std::size_t k = i + 1; k < lines.size() && Indent(lines[k]) > 12; ++k) {
            const std::string v = Trim(lines[k]);
            // Every line is kept, whatever its role, because a flag may be printed at the end of a
            // name's line; the flags are searched for in the whole text later.
            idp_text += v + "\n";
            if (Indent(lines[k]) == 16) {
              label = v;
            } else if (label == "Full Name:") {
              // OpenSSL runs the next label into the last name's line.
              const std::size_t gap = v.find("  ");
              const std::string name_text = v.substr(0, gap);
              full.push_back(name_text.rfind("DirName:", 0) == 0 ? "DirName:" + LibraryName(name_text.substr(8))
                                                                  : name_text);
              // The label that was run in takes effect for the next line: if it is "Only Some
              // Reasons:", the reasons follow there and must not be taken for another name.
              if (gap != std::string::npos) label = Trim(v.substr(gap));
            } else if (label == "Relative Name:") {
              relative = LibraryName(v);
            } else if (label == "Only Some Reasons:") {
              // Drops the "-" for an absent field. The list is then split at commas: "Key
              // Compromise, CA Compromise" becomes "keyCompromise,cACompromise".
              reasons.clear();
              std::istringstream names(v);
              for (std::string r; std::getline(names, r, ',');) {
                reasons += (reasons.empty() ? "" : ",") + kFlagReasons.at(Trim(r));
              }
            }
          }
        }
      }
      // Header lines stop here, so the code below sees only the lines of the revoked list.
      continue;
    }
    if (t.rfind("Serial Number: ", 0) == 0) {
      // A serial opens a new entry, and the lines after it belong to that entry until the next
      // serial.
      list.push_back(Entry{StripZeros(t.substr(15)), "", "-", "-", ""});
    } else if (list.empty()) {
      // Lines ahead of the first serial, such as the list's own title, have no entry to go to, and
      // back() on an empty vector is undefined.
      continue;
    } else if (t.rfind("Revocation Date: ", 0) == 0) {
      list.back().revoked = OpenSSLDate(t.substr(17));
    } else if (Indent(line) == 12 && !t.empty() && t.back() == ':') {
      std::string name = t.substr(0, t.size() - 1);
      // The prefix is optional because OpenSSL prints it for the reason code but not for the
      // invalidity date.
      if (name.rfind("X509v3 ", 0) == 0) name = name.substr(7);
      list.back().names += (list.back().names.empty() ? "" : ",") + name;
      // The value is on the line below the heading: "Key Compromise" there becomes "1", the number
      // that the JSON gives as the reason's code.
      if (name == "CRL Reason Code") list.back().reason = std::to_string(kReasons.at(next));
      if (name == "Invalidity Date") list.back().invalidity = OpenSSLDate(next);
    }
  }
  if (!idp_text.empty() || !full.empty()) {
    for (const std::string &n : full) idp += "full=" + n + "\n";
    idp += "rel=" + relative + "\n";
    std::string flags;
    // This order is the one in which kJsonSummary lists the flags; the two must change together,
    // since the summaries are compared as plain strings.
    for (const char *f : {"Only User Certificates", "Only CA Certificates", "Indirect CRL",
                          "Only Attribute Certificates"})
      if (idp_text.find(f) != std::string::npos) flags += std::string(flags.empty() ? "" : ",") + f;
    idp += "flags=" + flags + "\nreasons=" + reasons + "\n";
  }
  for (const Entry &e : list)
    entries += e.serial + "|" + e.revoked + "|" + e.reason + "|" + e.invalidity + "|" + e.names + "\n";
  // The same holds for the order of the lines. The count comes last and also tells an empty list
  // from one that was not read.
  return head + "number=" + number + "\ndelta=" + delta + "\n" + exts + idp + entries +
         "count=" + std::to_string(list.size()) + "\n";
}

// The same summary of the tool's JSON document.
const char *const kJsonSummary =
    "''.join(l + '\\n' for l in "
    "['version=%d' % (d['version'] or 1), 'sig=' + str(d['signature_algorithm']['name']),"
    " 'this=' + d['this_update']['utc'],"
    " 'next=' + (d['next_update']['utc'] if d['next_update'] else 'absent'),"
    " 'number=' + (str(d['crl_number']['value']) if d['crl_number'] else '-'),"
    " 'delta=' + (str(d['delta_crl_indicator']['value']) if d['delta_crl_indicator'] else '-')]"
    " + ['ext=%s|%s' % (x['name'], x['critical']) for x in d['extensions']]"
    " + (['full=' + n for n in d['issuing_distribution_point']['full_name']]"
    "    + ['rel=' + (d['issuing_distribution_point']['relative_name'] or '-'),"
    "       'flags=' + ','.join(n for k, n in [('only_user_certs', 'Only User Certificates'),"
    "           ('only_ca_certs', 'Only CA Certificates'), ('indirect_crl', 'Indirect CRL'),"
    "           ('only_attribute_certs', 'Only Attribute Certificates')] if d['issuing_distribution_point'][k]),"
    "       'reasons=' + (','.join(d['issuing_distribution_point']['only_some_reasons'])"
    "           if d['issuing_distribution_point']['only_some_reasons'] is not None else '-')]"
    "    if d['issuing_distribution_point'] else [])"
    " + ['%s|%s|%s|%s|%s' % (e['serial'].upper().lstrip('0'), e['revocation_date']['utc'],"
    "    e['reason']['code'] if e['reason'] else '-',"
    "    e['invalidity_date']['utc'] if e['invalidity_date'] else '-',"
    "    ','.join(x['name'] or '.'.join(x['oid'][1:-1].split()) for x in e['extensions'])) for e in d['entries']]"
    " + ['count=%d' % d['revoked_count']])";

// `openssl crl -noout -text` of a file (DER unless it ends in ".pem").
std::string OpenSSLText(const std::string &path) {
  // Everything else is read as DER, the ".crl" file included. The length test keeps size() - 4
  // from wrapping around for a short path.
  const bool pem = path.size() > 4 && path.substr(path.size() - 4) == ".pem";
  std::string out;
  EXPECT_EQ(Run("openssl crl -noout -text " + std::string(pem ? "" : "-inform DER ") + "-in '" + path + "'", &out), 0);
  return out;
}

Bytes Str(const std::string &s) { return Bytes(s.begin(), s.end()); }

// ToHex puts spaces between octets; they are dropped here to give the plain digits that go after
// "DER:" in the openssl configuration and on its command line.
std::string HexDigits(const Bytes &b) {
  std::string s;
  for (char c : ToHex(b))
    if (c != ' ') s += c;
  return s;
}

// A CA made by the openssl CLI in `dir` (EC P-256: quick to make) and
// `openssl ca -gencrl` CRLs of it with one extension given as DER.
class OpenSSLCa {
 public:
  // Only a reference to `dir` is kept, so the directory must outlive this object. Each stream
  // below is a temporary, closed at the end of its statement, so the files are complete when
  // openssl starts.
  explicit OpenSSLCa(const TempDir &dir) : dir_(dir) {
    std::ofstream(dir_.File("ca.cnf")) << "[ca]\ndefault_ca = d\n[d]\ndir = .\ndatabase = index.txt\n"
                                          "crlnumber = crlnumber\ndefault_md = sha256\ndefault_crl_days = 30\n";
    // Opening the stream is enough to create the empty database: no certificate is listed, so the
    // CRLs have no entries.
    std::ofstream(dir_.File("index.txt"));
    // The number of the first CRL. `openssl ca` raises it with each one it makes, so a CRL's
    // number tells how many Crl calls came before it.
    std::ofstream(dir_.File("crlnumber")) << "01\n";
    // gtest's ASSERT macros cannot be used in a constructor, so the outcome is kept for ok(),
    // which has to be checked before Crl or Certificate needs the key.
    ok_ = Run(Cd() + "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key"
                     " -out ca.pem -subj /CN=IDP-CA -days 30 2>/dev/null") == 0;
  }
  bool ok() const { return ok_; }

  // A CRL (PEM) carrying `oid` = `value` as a critical CRL extension.
  std::string Crl(const std::string &name, const std::string &oid, const Bytes &value) {
    // The section [ext] is put in a file of its own and appended to ca.cnf. c.cnf is rewritten by
    // every call, while the resulting CRL keeps its own name.
    std::ofstream(dir_.File(name + ".cnf")) << "[ext]\n" << oid << " = critical, DER:" << HexDigits(value) << "\n";
    EXPECT_EQ(Run(Cd() + "cat ca.cnf " + name + ".cnf > c.cnf && openssl ca -config c.cnf -keyfile ca.key"
                         " -cert ca.pem -gencrl -crlexts ext -out " + name + ".pem 2>/dev/null"),
              0);
    return dir_.File(name + ".pem");
  }

  // A certificate (DER) of the CA's key carrying `oid` = `value`.
  Bytes Certificate(const std::string &oid, const Bytes &value) {
    // names.der is overwritten by each call; the octets are read into the result before another
    // can replace them.
    EXPECT_EQ(Run(Cd() + "openssl req -x509 -key ca.key -subj /CN=names -days 1 -outform DER -out names.der"
                         " -addext '" + oid + "=DER:" + HexDigits(value) + "'"),
              0);
    return ReadFile(dir_.File("names.der"));
  }

 private:
  // Each Run has its own shell, so the change of directory must be part of every command. The
  // configuration and the commands name their files relative to it.
  std::string Cd() const { return "cd '" + dir_.path() + "' && "; }
  const TempDir &dir_;
  bool ok_ = false;
};

// The library's reading of the subject alternative names of `der`, in the
// tool's form ("URI:..", octets as hex with colons for the choices without
// text).
std::vector<std::string> LibraryAltNames(const Bytes &der) {
  // Indexed by the type that the library reports, which is the tag number of the GeneralName
  // choice: 0 for otherName, 2 for DNS, 6 for URI, 8 for a registered ID.
  static const char *const kPrefix[] = {"othername:", "email:", "DNS:", "X400Name:", "DirName:", "EdiPartyName:",
                                        "URI:", "IP Address:", "Registered ID:"};
  std::vector<std::string> out;
  uint32_t h = 0;
  EXPECT_EQ(KRYNT_x509CreateContext(&h), 0);
  EXPECT_EQ(KRYNT_x509DecodeCertificate(h, der.data(), static_cast<uint32_t>(der.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr),
            0);
  uint32_t count = 0;
  EXPECT_EQ(KRYNT_x509SubjectAltNamesInfo(h, &count), 0);
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char type = 0;
    const unsigned char *raw = nullptr;
    uint32_t len = 0;
    const unicode *text = nullptr;
    EXPECT_EQ(KRYNT_x509SubjectAltName(h, i, &type, &raw, &len, &text), 0);
    std::string hex;
    for (uint32_t k = 0; k < len; ++k) {
      char b[4];
      // The octets 0a 00 00 01 become "0a:00:00:01": the separator goes before each octet but the
      // first.
      std::snprintf(b, sizeof b, k == 0 ? "%02x" : ":%02x", raw[k]);
      hex += b;
    }
    // The text is preferred and the octets are the fallback for choices that have none. Both are
    // copied into `out` before the context is freed.
    out.push_back(std::string(kPrefix[type]) + (text != nullptr ? Utf8(text) : hex));
  }
  KRYNT_x509FreeContext(h);
  return out;
}

// The rest of each line that starts with `prefix`, in the order of the text, so a wrong order of
// names shows as a difference too.
std::vector<std::string> Lines(const std::string &text, const std::string &prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

TEST(KryntCrlJson, DistributionPointNamesReadAsInCertificates) {
  TempDir dir;
  OpenSSLCa ca(dir);
  ASSERT_TRUE(ca.ok());
  const Bytes cn = Tlv(0x06, Hex("550403"));
  // Names whose text must never be cut or alias another: a 0 octet, a
  // leading "#" or "\", addresses of three lengths, choices without text,
  // and directory names with a 0 octet and with non-ASCII text.
  const Bytes names = Cat({
      Tlv(0x86, Str(std::string("http://good.example/\0.evil", 26))),
      Tlv(0x82, Str("#hash.example")),
      Tlv(0x81, Str("\\back@example.com")),
      Tlv(0x87, Hex("0a000001")),
      Tlv(0x87, Hex("20010db8000000000000000000000001")),
      Tlv(0x87, Hex("010203")),
      Tlv(0x88, Hex("2a0304")),
      Tlv(0xA0, Cat({Tlv(0x06, Hex("2a03")), Tlv(0xA0, Tlv(0x0C, Str("x")))})),
      Tlv(0xA4, Seq({Tlv(0x31, Seq({cn, Tlv(0x0C, Str(std::string("a\0b", 3)))}))})),
      Tlv(0xA4, Seq({Tlv(0x31, Seq({Tlv(0x06, Hex("55040a")), Tlv(0x0C, Str("Pr\xC3\xBC" "f"))})),
                     Tlv(0x31, Seq({cn, Tlv(0x13, Str("P 1"))}))})),
  });
  // The same encoded names go into a certificate under SEQUENCE and into the CRL under [0], so the
  // library's reading of the one is the expected value for the other.
  const std::vector<std::string> expected = LibraryAltNames(ca.Certificate("2.5.29.17", Tlv(0x30, names)));
  ASSERT_EQ(expected.size(), 10u);
  EXPECT_EQ(expected[0], "URI:#861A687474703A2F2F676F6F642E6578616D706C652F002E6576696C");

  // fullName, onlyContainsUserCerts, onlySomeReasons (key and CA
  // compromise, AA compromise), indirectCRL, onlyContainsAttributeCerts.
  const std::string full = ca.Crl("full", "2.5.29.28",
                                  Seq({Tlv(0xA0, Tlv(0xA0, names)), Tlv(0x81, Hex("ff")), Tlv(0x83, Hex("016080")),
                                       Tlv(0x84, Hex("ff")), Tlv(0x85, Hex("ff"))}));
  std::string json, text;
  ASSERT_EQ(RunTool(dir.path(), "crl --json '" + full + "'", &json), 0) << json;
  EXPECT_EQ(JsonEval(json, "'\\n'.join(d['issuing_distribution_point']['full_name'])"),
            [&] {
              std::string s;
              for (const std::string &n : expected) s += (s.empty() ? "" : "\n") + n;
              return s;
            }());
  // The reason octets 60 80 are 0110 0000 1000 0000 in binary: bits 1, 2 and 8, counted from 0 at
  // the left, give the three names. Field [2] was not encoded, so only_ca_certs is False, and an
  // absent relative name is None.
  EXPECT_EQ(JsonEval(json, "str([d['issuing_distribution_point'][k] for k in ['relative_name', 'only_user_certs',"
                           " 'only_ca_certs', 'only_some_reasons', 'indirect_crl', 'only_attribute_certs']])"),
            "[None, True, False, ['keyCompromise', 'cACompromise', 'aACompromise'], True, True]");
  ASSERT_EQ(RunTool(dir.path(), "crl '" + full + "'", &text), 0) << text;
  // The plain output must carry the same names, one to a line. The spaces in the prefix are part
  // of what is tested.
  EXPECT_EQ(Lines(text, "        full name:             "), expected);

  // A relative name whose value holds a 0 octet.
  const std::string relative =
      ca.Crl("relative", "2.5.29.28",
             Seq({Tlv(0xA0, Tlv(0xA1, Cat({Seq({cn, Tlv(0x0C, Str(std::string("Part\0X", 6)))}),
                                            Seq({Tlv(0x06, Hex("55040b")), Tlv(0x0C, Str("Unit"))})}))),
                  Tlv(0x82, Hex("01"))}));
  ASSERT_EQ(RunTool(dir.path(), "crl --json '" + relative + "'", &json), 0) << json;
  // Only the value with the 0 octet turns into hex: 0C 06 is a UTF8String of six octets, "Part",
  // 00 and "X". "Unit" stays text. The [2] BOOLEAN holds 01, not FF, and is expected to read as
  // true.
  EXPECT_EQ(JsonEval(json, "str([d['issuing_distribution_point'][k] for k in ['full_name', 'relative_name',"
                           " 'only_ca_certs', 'only_some_reasons']])"),
            "[[], 'CN=#0C06506172740058.OU=Unit', True, None]");

  // A BOOLEAN of two octets: the point is not readable, the rest of the CRL is.
  const std::string bad = ca.Crl("bad", "2.5.29.28", Seq({Tlv(0x82, Hex("0101"))}));
  ASSERT_EQ(RunTool(dir.path(), "crl --json '" + bad + "'", &json), 0) << json;
  // The number is 3 because this is the third CRL made by `ca`. Another Crl call ahead of it would
  // change the expected value.
  EXPECT_EQ(JsonEval(json, "d['issuing_distribution_point']['error']['name'] + ' ' + str(d['crl_number']['value'])"),
            "KRYN_E_DECODE 3");
  ASSERT_EQ(RunTool(dir.path(), "crl '" + bad + "'", &text), 0) << text;
  EXPECT_NE(text.find("        (not readable: KRYN_E_DECODE (-1240)"), std::string::npos) << text;
}

TEST(KryntCrlJson, LookUpsAndFailures) {
  TempDir dir;
  const std::string full = "'" + DataPath("crls/full.der") + "'";
  struct Case {
    std::string args;
    // 0 means that the serial is listed. Both a serial that is not listed and a file that cannot
    // be read give 1, so the document has to tell them apart: "revoked" is false in the one case
    // and "error" is set in the other.
    int status;
    const char *expr;  // over the document on stdout
    const char *value;
    const char *message;  // on stderr, or null
  } cases[] = {
      {"--serial 13 " + full, 0,
       "'%s %s %s %d %s' % (d['serial'], d['revoked'], d['entry']['reason']['name'], d['entry']['reason']['code'],"
       " d['entry']['invalidity_date']['utc'])",
       "13 True keyCompromise 1 2025-03-15T10:30:00Z", nullptr},
      // An invalidity date past 2038 in 64-bit seconds.
      {full + " --serial 19", 0, "str(d['entry']['invalidity_date'])",
       "{'utc': '2045-06-01T08:09:10Z', 'seconds': 2379917350}", nullptr},
      {full + " --serial 00:80:c0:ff:ee", 0, "d['entry']['serial'] + ' ' + d['entry']['reason']['name']",
       "0080c0ffee keyCompromise", nullptr},
      {full + " --serial 42", 1, "str(d['revoked']) + ' ' + str('entry' in d)", "False False", nullptr},
      {"'" + DataPath("crls/ca.der") + "'", 1, "d['error']['name']", "KRYN_E_DECODE", "KRYN_E_DECODE (-1240): "},
      {"'" + DataPath("crls/missing.der") + "'", 1, "d['error']['name']", "KRYN_E_FILE_OPEN", "cannot open"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    // The streams are captured apart: stdout must be one JSON document even on failure, and a
    // message mixed into it would break the parsing in JsonEval.
    std::string out, err;
    EXPECT_EQ(RunTool(dir.path(), "crl --json " + c.args, &out, &err), c.status) << out << err;
    EXPECT_EQ(JsonEval(out, c.expr), c.value) << out;
    if (c.message != nullptr) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
  std::string out;
  // Without a file the command line itself is wrong, which has a status of its own.
  EXPECT_EQ(RunTool(dir.path(), "crl --json", &out), 2);
}

TEST(KryntCrlJson, SaysWhatOpenSSLSays) {
  TempDir dir;
  for (const std::string file :
       {"crls/full.der", "crls/delta.der", "crls/big.der", "crls/v1_empty.der",
        "crls/idp_user.der", "crls/idp_ca.der", "crls/idp_relative.der", "crls/future.der",
        "crls/vectors/pyca/crl_idp_fullname_only_aa.pem", "crls/vectors/pyca/crl_idp_relative_user_all_reasons.pem",
        "crls/vectors/pyca/crl_all_reasons.pem", "crls/vectors/pyca/crl_no_next_update.pem",
        "crls/vectors/pyca/crl_idp_fullname_indirect_crl.pem", "crls/vectors/pkits/onlySomeReasonsCA4compromiseCRL.crl"}) {
    SCOPED_TRACE(file);
    const std::string path = DataPath(file);
    std::string json;
    // Ends the whole test at the first file that the tool cannot read, since there is no document
    // to compare.
    ASSERT_EQ(RunTool(dir.path(), "crl --json '" + path + "'", &json), 0) << json;
    // A version that is null or 0 in the document counts as 1 in this summary, to match the
    // "Version 1" that OpenSSL prints for a CRL without a version field.
    const std::string ours = JsonEval(json, kJsonSummary);
    EXPECT_EQ(ours, OpenSSLSummary(OpenSSLText(path)));
  }
}

}  // namespace
}  // namespace krynt::test
