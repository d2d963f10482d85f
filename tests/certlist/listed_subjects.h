// What `krynt list` prints for the certificates of tests/data/certlist.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace krynt::test {

// The subjects of the chain's certificates as the tool prints them.
inline const std::string kEE = "C=US.O=Krynt Tests.CN=Test End Entity";
inline const std::string kCA = "C=US.O=Krynt Tests.CN=Test Intermediate CA";
inline const std::string kRoot = "C=US.O=Krynt Tests.CN=Test Root CA";

// The subjects the tool printed on `out` (its stdout), in order.
inline std::vector<std::string> Subjects(const std::string &out) {
  std::vector<std::string> subjects;
  std::istringstream in(out);
  const std::string key = ": subject: ";
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(key);
    if (at != std::string::npos) subjects.push_back(line.substr(at + key.size()));
  }
  return subjects;
}

}  // namespace krynt::test
