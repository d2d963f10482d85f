// Directory names to LDAP names on arbitrary unicode text. An accepted name
// must give a DN in which no value can end early or start another component
// (every special character escaped), a URL that is visible ASCII only, and a
// reversal that, done twice, gives the same DN back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/fetch/dn_convert.h"
#include "core/fetch/url.h"
#include "krynt_errors.h"

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// type=value(,type=value)*, every special character of a value escaped.
bool WellFormed(const std::string &dn) {
  std::size_t i = 0;
  for (;;) {
    const std::size_t type_start = i;
    while (i < dn.size() && ((dn[i] >= 'A' && dn[i] <= 'Z') || (dn[i] >= 'a' && dn[i] <= 'z') ||
                             (dn[i] >= '0' && dn[i] <= '9') || dn[i] == '.' || dn[i] == '-'))
      ++i;
    if (i == type_start || i >= dn.size() || dn[i] != '=') return false;
    ++i;
    const std::size_t value_start = i;
    while (i < dn.size() && dn[i] != ',') {
      const unsigned char c = static_cast<unsigned char>(dn[i]);
      if (c == '\\') {
        if (i + 1 >= dn.size()) return false;
        const char n = dn[i + 1];
        if (std::strchr(",+\"\\<>;= #", n) != nullptr && n != 0) {
          i += 2;
        } else if (i + 2 < dn.size() && IsHex(n) && IsHex(dn[i + 2])) {
          i += 3;
        } else {
          return false;
        }
        continue;
      }
      if (c < 0x20 || c == 0x7F || std::strchr("+\"<>;=", c) != nullptr) return false;
      if (i == value_start && c == '#') return false;
      ++i;
    }
    // A trailing blank must be escaped.
    if (i > value_start && dn[i - 1] == ' ' && !(i - value_start >= 2 && dn[i - 2] == '\\')) return false;
    if (i == dn.size()) return true;
    ++i;  // the ","
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  std::vector<unicode> name;
  for (std::size_t i = 0; i + 1 < size && name.size() < 600; i += 2) {
    const unicode u = static_cast<unicode>(data[i] | data[i + 1] << 8);
    if (u == 0) break;
    name.push_back(u);
  }
  name.push_back(0);
  std::string dn;
  const int32_t rc = convertX509NameToLDAP(name.data(), &dn);
  if (rc == 0) {
    if (!WellFormed(dn)) abort();
    std::string url;
    if (!BuildLDAPURL("127.0.0.1:389", dn, &url) || !IsVisibleASCII(url.c_str())) abort();
  } else if (rc != KRYN_E_BAD_NAME) {
    abort();
  }
  std::vector<unicode> twice = name;
  const int rrc = reverseX509Name(twice.data());
  // The conversion refuses more than the reversal (type names that are not
  // ASCII, unpaired surrogates): a name it takes always reverses.
  if (rc == 0 && rrc != 0) abort();
  if (rc == 0) {
    std::string again;
    if (reverseX509Name(twice.data()) != 0 || convertX509NameToLDAP(twice.data(), &again) != 0 || again != dn)
      abort();
  }
  return 0;
}
