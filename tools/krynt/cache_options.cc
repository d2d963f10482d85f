#include "tools/krynt/cache_options.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "krynt_cache.h"
#include "tools/krynt/file_io.h"
#include "tools/krynt/format.h"
#include "tools/krynt/text.h"

namespace krynt::tool {

// Words are taken strictly in pairs: `--in a --in b` stores {a, b} under `--in`. The word after a
// name is its value even if it starts with dashes. Pairs stored before a bad word stay in
// `values_` when this returns false.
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
  // A shared empty list lets an absent name return a reference that stays valid, and `find` adds
  // no entry to the map.
  static const std::vector<std::string> none;
  const auto it = values_.find(name);
  return it == values_.end() ? none : it->second;
}

std::string RepeatedOptions::Get(const std::string &name) const {
  const auto &all = All(name);
  return all.empty() ? std::string() : all.back();
}

Password::~Password() { Wipe(units_.data(), units_.size() * sizeof(unicode)); }

namespace {

// One line typed on the terminal with echo off, after `prompt`, into `text`
// (`*n` octets). False without a terminal.
bool AskTerminal(const char *prompt, std::vector<char> &text, std::size_t *n) {
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return false;
  termios old{};
  const bool have_termios = tcgetattr(tty, &old) == 0;
  if (have_termios) {
    termios quiet = old;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  (void)!::write(tty, prompt, std::strlen(prompt));
  *n = 0;
  while (*n + 1 < text.size() && ::read(tty, text.data() + *n, 1) == 1 && text[*n] != '\n') ++*n;
  if (have_termios) tcsetattr(tty, TCSAFLUSH, &old);
  (void)!::write(tty, "\n", 1);
  ::close(tty);
  return true;
}

}  // namespace

bool Password::Read(const RepeatedOptions &options, const char *prompt, std::string *out_error) {
  return Read(options, prompt, false, out_error);
}

bool Password::Read(const RepeatedOptions &options, const char *prompt, bool confirm, std::string *out_error) {
  std::vector<char> text(4096, 0);
  std::size_t n = 0;
  struct WipeText {
    std::vector<char> &t;
    ~WipeText() { Wipe(t.data(), t.size()); }
  } wipe{text};
  if (options.Has("--password-file")) {
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(options.Get("--password-file"), &bytes, out_error, true)) {
      *out_error = "the password file: " + *out_error;
      return false;
    }
    n = bytes.size() < text.size() - 1 ? bytes.size() : text.size() - 1;
    std::memcpy(text.data(), bytes.data(), n);
    Wipe(bytes);
  } else if (options.Has("--password-env")) {
    const char *v = std::getenv(options.Get("--password-env").c_str());
    if (v == nullptr) {
      *out_error = "the password variable " + options.Get("--password-env") + " is not set";
      return false;
    }
    n = std::strlen(v);
    if (n >= text.size()) {
      *out_error = "the password is too long";
      return false;
    }
    std::memcpy(text.data(), v, n);
  } else {
    if (!AskTerminal(prompt, text, &n)) {
      *out_error = "no terminal to ask for the password (use --password-file or --password-env)";
      return false;
    }
    // A new password is typed twice: a typing slip would lock the file away.
    if (confirm) {
      std::vector<char> again(text.size(), 0);
      std::size_t m = 0;
      struct WipeAgain {
        std::vector<char> &t;
        ~WipeAgain() { Wipe(t.data(), t.size()); }
      } wipe_again{again};
      if (!AskTerminal("Repeat the password: ", again, &m) || m != n ||
          std::memcmp(again.data(), text.data(), n) != 0) {
        *out_error = "the two passwords typed differ";
        return false;
      }
    }
  }
  // The first line only.
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      n = i;
      break;
    }
  }
  // Room for every unit first, so that the conversion leaves no copy behind.
  Wipe(units_.data(), units_.size() * sizeof(unicode));
  units_.clear();
  units_.reserve(n + 1);
  std::string utf8(text.data(), n);
  const bool ok = ToUnicode(utf8, &units_);
  Wipe(utf8);
  if (!ok) {
    Wipe(units_.data(), units_.size() * sizeof(unicode));
    units_.clear();
    *out_error = "the password is not UTF-8 text";
    return false;
  }
  return true;
}

bool LoadCache(const std::string &path, uint32_t *out_cache, std::string *out_error) {
  // The library opens the file itself: a directory or a FIFO is refused here first.
  if (!CheckInputFile(path, out_error)) return false;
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
