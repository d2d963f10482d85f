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

std::string Trim(const std::string &s) {
  const std::size_t a = s.find_first_not_of(' ');
  const std::size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::size_t Indent(const std::string &line) {
  const std::size_t a = line.find_first_not_of(' ');
  return a == std::string::npos ? line.size() : a;
}

// "Dec  1 12:00:00 2026 GMT" as "2026-12-01T12:00:00Z".
std::string OpenSSLDate(const std::string &text) {
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  char month[4] = {};
  int day = 0, h = 0, m = 0, s = 0, year = 0;
  if (std::sscanf(text.c_str(), "%3s %d %d:%d:%d %d GMT", month, &day, &h, &m, &s, &year) != 6) return "?" + text;
  char b[64];
  std::snprintf(b, sizeof b, "%04d-%02zu-%02dT%02d:%02d:%02dZ", year, kMonths.find(month) / 3 + 1, day, h, m, s);
  return b;
}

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
  static const std::map<std::string, int> kReasons = {
      {"Unspecified", 0},         {"Key Compromise", 1}, {"CA Compromise", 2},   {"Affiliation Changed", 3},
      {"Superseded", 4},          {"Cessation Of Operation", 5}, {"Certificate Hold", 6},
      {"Remove From CRL", 8},     {"Privilege Withdrawn", 9},    {"AA Compromise", 10}};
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
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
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
    if (line.rfind("Revoked Certificates:", 0) == 0) in_revoked = true;
    if (line.rfind("    Signature Algorithm:", 0) == 0) break;
    if (!in_revoked) {
      if (t.rfind("Version ", 0) == 0) head += "version=" + t.substr(8, t.find(' ', 8) - 8) + "\n";
      if (t.rfind("Signature Algorithm: ", 0) == 0) head += "sig=" + t.substr(21) + "\n";
      if (t.rfind("Last Update: ", 0) == 0) head += "this=" + OpenSSLDate(t.substr(13)) + "\n";
      if (t.rfind("Next Update: ", 0) == 0)
        head += "next=" + (t.substr(13) == "NONE" ? std::string("absent") : OpenSSLDate(t.substr(13))) + "\n";
      if (Indent(line) == 12 && t.rfind("X509v3 ", 0) == 0) {
        const bool critical = t.size() > 9 && t.substr(t.size() - 9) == " critical";
        const std::string name = t.substr(7, t.find(':') - 7);
        exts += "ext=" + name + "|" + (critical ? "True" : "False") + "\n";
        if (name == "CRL Number") number = next;
        if (name == "Delta CRL Indicator") delta = next;
        if (name == "Issuing Distribution Point") {
          std::string label;
          for (std::size_t k = i + 1; k < lines.size() && Indent(lines[k]) > 12; ++k) {
            const std::string v = Trim(lines[k]);
            idp_text += v + "\n";
            if (Indent(lines[k]) == 16) {
              label = v;
            } else if (label == "Full Name:") {
              // OpenSSL runs the next label into the last name's line.
              const std::size_t gap = v.find("  ");
              const std::string name_text = v.substr(0, gap);
              full.push_back(name_text.rfind("DirName:", 0) == 0 ? "DirName:" + LibraryName(name_text.substr(8))
                                                                  : name_text);
              if (gap != std::string::npos) label = Trim(v.substr(gap));
            } else if (label == "Relative Name:") {
              relative = LibraryName(v);
            } else if (label == "Only Some Reasons:") {
              reasons.clear();
              std::istringstream names(v);
              for (std::string r; std::getline(names, r, ',');) {
                reasons += (reasons.empty() ? "" : ",") + kFlagReasons.at(Trim(r));
              }
            }
          }
        }
      }
      continue;
    }
    if (t.rfind("Serial Number: ", 0) == 0) {
      list.push_back(Entry{StripZeros(t.substr(15)), "", "-", "-", ""});
    } else if (list.empty()) {
      continue;
    } else if (t.rfind("Revocation Date: ", 0) == 0) {
      list.back().revoked = OpenSSLDate(t.substr(17));
    } else if (Indent(line) == 12 && !t.empty() && t.back() == ':') {
      std::string name = t.substr(0, t.size() - 1);
      if (name.rfind("X509v3 ", 0) == 0) name = name.substr(7);
      list.back().names += (list.back().names.empty() ? "" : ",") + name;
      if (name == "CRL Reason Code") list.back().reason = std::to_string(kReasons.at(next));
      if (name == "Invalidity Date") list.back().invalidity = OpenSSLDate(next);
    }
  }
  if (!idp_text.empty() || !full.empty()) {
    for (const std::string &n : full) idp += "full=" + n + "\n";
    idp += "rel=" + relative + "\n";
    std::string flags;
    for (const char *f : {"Only User Certificates", "Only CA Certificates", "Indirect CRL",
                          "Only Attribute Certificates"})
      if (idp_text.find(f) != std::string::npos) flags += std::string(flags.empty() ? "" : ",") + f;
    idp += "flags=" + flags + "\nreasons=" + reasons + "\n";
  }
  for (const Entry &e : list)
    entries += e.serial + "|" + e.revoked + "|" + e.reason + "|" + e.invalidity + "|" + e.names + "\n";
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
  const bool pem = path.size() > 4 && path.substr(path.size() - 4) == ".pem";
  std::string out;
  EXPECT_EQ(Run("openssl crl -noout -text " + std::string(pem ? "" : "-inform DER ") + "-in '" + path + "'", &out), 0);
  return out;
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
    ASSERT_EQ(RunTool(dir.path(), "crl --json '" + path + "'", &json), 0) << json;
    const std::string ours = JsonEval(json, kJsonSummary);
    EXPECT_EQ(ours, OpenSSLSummary(OpenSSLText(path)));
  }
}

}  // namespace
}  // namespace krynt::test
