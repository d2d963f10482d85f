#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/text/unicode.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

namespace {
// The Base64 body of the first PEM block in `text`, or npos when there is none.
bool FirstPemBody(const std::string &text, std::string *out_body) {
  const std::size_t begin = text.find("-----BEGIN ");
  if (begin == std::string::npos) return false;
  const std::size_t body = text.find('\n', begin);
  const std::size_t end = text.find("-----END ", begin);
  if (body == std::string::npos || end == std::string::npos || end < body) return false;
  *out_body = text.substr(body + 1, end - body - 1);
  return true;
}
}  // namespace

bool ReadInput(const std::string &path, std::vector<unsigned char> *out, std::string *out_error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *out_error = "cannot open " + path;
    return false;
  }
  std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::string body;
  if (!FirstPemBody(data, &body)) {
    out->assign(data.begin(), data.end());
    return true;
  }
  // dec64 stops three bytes short of its capacity, so leave that much room.
  out->assign(body.size() + 4, 0);
  std::size_t n = 0;
  dec64(out->data(), out->size(), &n, body.c_str());
  out->resize(n);
  if (n == 0) {
    *out_error = "empty or malformed PEM block in " + path;
    return false;
  }
  return true;
}

}  // namespace krynt::tool
