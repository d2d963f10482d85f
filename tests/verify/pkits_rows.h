// The rows of pkits/expected.tsv, split into their columns, for the tests
// that run NIST PKITS through the verification calls.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace krynt::test {

// `s` split at every `sep`; a trailing separator gives a last empty part.
inline std::vector<std::string> Split(const std::string &s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) out.push_back(part);
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}

// The file name of a path.
inline std::string Base(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every row after the header, as its tab-separated columns.
inline std::vector<std::vector<std::string>> ReadPkitsTable() {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(DataPath("pkits/expected.tsv"));
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) rows.push_back(Split(line, '\t'));
  return rows;
}

// One row: the files by their names, intermediates from the anchor down, and
// every column as it is.
struct PkitsRow {
  std::string id;  // with "/subpart" for rows of one test that differ in the user's policy settings
  std::string name, ee, anchor, expected;
  std::vector<std::string> intermediates, crls;
  std::vector<std::string> columns;
};

inline std::vector<PkitsRow> ReadPkitsRows() {
  std::vector<PkitsRow> rows;
  for (const std::vector<std::string> &c : ReadPkitsTable()) {
    if (c.size() < 7) continue;
    PkitsRow r;
    r.id = c[0];
    r.name = c[1];
    r.ee = Base(c[2]);
    for (const std::string &f : Split(c[3], ';'))
      if (!f.empty()) r.intermediates.push_back(Base(f));
    r.anchor = Base(c[4]);
    for (const std::string &f : Split(c[5], ';'))
      if (!f.empty()) r.crls.push_back(Base(f));
    r.expected = c[6];
    if (c.size() > 8 && !c[8].empty()) r.id += "/" + c[8];
    r.columns = c;
    rows.push_back(r);
  }
  return rows;
}

}  // namespace krynt::test
