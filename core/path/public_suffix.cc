// Reading and consulting the public suffix list.
#include "core/path/public_suffix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <mutex>
#include <string>
#include <unordered_set>

namespace krynt::path {
namespace {

// The list is a few hundred kilobytes; anything far larger is not it.
constexpr off_t kMaxListBytes = 16 * 1024 * 1024;

// Entries are stored without their "!" or "*." marker, so a lookup is a plain set search: the
// domain itself in rules and exceptions, its parent in wildcards.
struct SuffixList {
  bool loaded = false;
  std::unordered_set<std::string> rules;       // "co.uk"
  std::unordered_set<std::string> wildcards;   // "ck" for "*.ck"
  std::unordered_set<std::string> exceptions;  // "www.ck" for "!www.ck"
};

bool ReadWhole(const char *path, std::string *out) {
  // O_NONBLOCK keeps open() from waiting on a FIFO at this path; the S_ISREG test below then turns
  // it away.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxListBytes) {
    close(fd);
    return false;
  }
  out->resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < out->size()) {
    const ssize_t n = read(fd, &(*out)[done], out->size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  // The file may have shrunk since fstat, so the buffer is cut to the bytes that were read.
  out->resize(done);
  return true;
}

void Load(SuffixList *list) {
  std::string text;
  if (!ReadWhole(kPublicSuffixFile, &text)) return;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without a newline still counts; pos then lands past the end and stops the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // A rule is the line's first word; comments start with "//".
    const std::size_t blank = line.find_first_of(" \t\r");
    if (blank != std::string::npos) line.resize(blank);
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    for (char &c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (line[0] == '!') {
      list->exceptions.insert(line.substr(1));
    } else if (line.rfind("*.", 0) == 0) {
      list->wildcards.insert(line.substr(2));
    } else {
      list->rules.insert(line);
    }
  }
  // A file that yields no plain rule counts as not loaded, so IsPublicSuffix uses its label-count
  // fallback.
  list->loaded = !list->rules.empty();
}

const SuffixList &List() {
  static SuffixList list;
  static std::once_flag once;
  // Load runs once per process, so a failed read is not tried again. The list never changes
  // afterwards, which lets callers read it without a lock.
  std::call_once(once, [] { Load(&list); });
  return list;
}

}  // namespace

bool IsPublicSuffix(const std::string &domain) {
  if (domain.empty()) return true;
  const std::size_t dot = domain.find('.');
  if (dot == std::string::npos) return true;
  const SuffixList &list = List();
  if (!list.loaded) return domain.find('.', dot + 1) == std::string::npos;
  if (list.exceptions.count(domain) != 0) return false;
  if (list.rules.count(domain) != 0) return true;
  // A wildcard covers exactly one more label: "foo.ck" looks up "ck" and matches, while "a.foo.ck"
  // looks up "foo.ck" and does not.
  return list.wildcards.count(domain.substr(dot + 1)) != 0;
}

}  // namespace krynt::path
