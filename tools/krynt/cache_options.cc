#include "tools/krynt/cache_options.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/keys/secret.h"
#include "krynt_cache.h"
#include "tools/krynt/format.h"

namespace krynt::tool {

namespace {

// UTF-8 text (BMP only) to units; false for malformed text.
bool ToUnits(const char *text, std::size_t n, std::vector<unicode> *out) {
  out->clear();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned u = 0;
    std::size_t len = 0;
    if (c < 0x80) u = c, len = 1;
    else if ((c & 0xE0) == 0xC0) u = c & 0x1F, len = 2;
    else if ((c & 0xF0) == 0xE0) u = c & 0x0F, len = 3;
    else return false;
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      u = u << 6 | (cc & 0x3F);
    }
    if (u == 0) return false;
    out->push_back(static_cast<unicode>(u));
    i += len;
  }
  out->push_back(0);
  return true;
}

}  // namespace

bool RepeatedOptions::Parse(const Args &args, const std::vector<std::string> &valued, std::string *out_error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool known = false;
    for (const std::string &v : valued) known = known || args[i] == v;
    if (!known) {
      *out_error = "unknown option '" + args[i] + "'";
      return false;
    }
    if (i + 1 >= args.size()) {
      *out_error = args[i] + " needs a value";
      return false;
    }
    values_[args[i]].push_back(args[i + 1]);
    ++i;
  }
  return true;
}

const std::vector<std::string> &RepeatedOptions::All(const std::string &name) const {
  static const std::vector<std::string> none;
  const auto it = values_.find(name);
  return it == values_.end() ? none : it->second;
}

std::string RepeatedOptions::Get(const std::string &name) const {
  const auto &all = All(name);
  return all.empty() ? std::string() : all.back();
}

Password::~Password() { krynt::keys::Wipe(units_.data(), units_.size() * sizeof(unicode)); }

bool Password::Read(const RepeatedOptions &options, const char *prompt, std::string *out_error) {
  std::vector<char> text(4096, 0);
  std::size_t n = 0;
  struct WipeText {
    std::vector<char> &t;
    ~WipeText() { krynt::keys::Wipe(t.data(), t.size()); }
  } wipe{text};
  if (options.Has("--password-file")) {
    FILE *f = std::fopen(options.Get("--password-file").c_str(), "rb");
    if (f == nullptr) {
      *out_error = "cannot open the password file";
      return false;
    }
    n = std::fread(text.data(), 1, text.size() - 1, f);
    std::fclose(f);
  } else if (options.Has("--password-env")) {
    const char *v = std::getenv(options.Get("--password-env").c_str());
    if (v == nullptr) {
      *out_error = "the password variable is not set";
      return false;
    }
    n = std::strlen(v);
    if (n >= text.size()) {
      *out_error = "the password is too long";
      return false;
    }
    std::memcpy(text.data(), v, n);
  } else {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) {
      *out_error = "no terminal to ask for the password (use --password-file or --password-env)";
      return false;
    }
    termios old{};
    const bool have_termios = tcgetattr(tty, &old) == 0;
    if (have_termios) {
      termios quiet = old;
      quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
      tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    (void)!::write(tty, prompt, std::strlen(prompt));
    ssize_t r = 0;
    while (n + 1 < text.size() && (r = ::read(tty, text.data() + n, 1)) == 1 && text[n] != '\n') ++n;
    if (have_termios) tcsetattr(tty, TCSAFLUSH, &old);
    (void)!::write(tty, "\n", 1);
    ::close(tty);
  }
  // The first line only.
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      n = i;
      break;
    }
  }
  if (!ToUnits(text.data(), n, &units_)) {
    *out_error = "the password is not UTF-8 text";
    return false;
  }
  return true;
}

bool LoadCache(const std::string &path, uint32_t *out_cache, std::string *out_error) {
  if (const int32_t rc = KRYNT_CacheCreateContext(out_cache); rc != 0) {
    *out_error = DescribeError(rc);
    return false;
  }
  uint32_t count = 0;
  if (const int32_t rc = KRYNT_CacheRead(*out_cache, KRYN_PEM_PLAIN_NAME, nullptr, path.c_str(), &count); rc != 0) {
    *out_error = path + ": " + DescribeError(rc);
    KRYNT_CacheFreeContext(*out_cache);
    return false;
  }
  return true;
}

const char *ElementTypeName(uint32_t type) {
  switch (type) {
    case KRYN_PEM_CERTIFICATE: return "certificate";
    case KRYN_PEM_REQUEST: return "certificate request";
    case KRYN_PEM_TRUSTED_CERTIFICATE: return "trusted certificate";
    case KRYN_PEM_CRL: return "CRL";
    case KRYN_PEM_PKCS7: return "PKCS#7";
    case KRYN_PEM_WRAPPED_KEY: return "wrapped key";
    case KRYN_PEM_KEY_FILE: return "key file";
    case KRYN_PEM_RSA_PRIVATE_KEY: return "RSA private key";
    default: return "other";
  }
}

}  // namespace krynt::tool
