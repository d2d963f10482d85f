#include "vexa/storage_key.h"

#include <fcntl.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vexa {
namespace {

// Key file: "VXSK", version 1, key type, two zero octets, the 24 key octets,
// then the first 8 octets of SHA-256 over everything before them.
constexpr unsigned char kMagic[4] = {'V', 'X', 'S', 'K'};
constexpr std::size_t kKeyLength = 24;
constexpr std::size_t kCheckOffset = 8 + kKeyLength;
constexpr std::size_t kFileLength = kCheckOffset + 8;

constexpr char kWrapKeyLabel[] = "krynt vxs2 wrap key v1";
constexpr char kKeyIdLabel[] = "krynt vxs2 key id v1";

const char *Setting(const char *name) {
  const char *v = secure_getenv(name);
  return (v != nullptr && v[0] != '\0') ? v : nullptr;
}

bool CreationAllowed() {
  const char *v = Setting(VXSX_ENV_KEY_CREATE);
  if (v == nullptr) return true;
  return !(std::strcmp(v, "0") == 0 || std::strcmp(v, "no") == 0 || std::strcmp(v, "false") == 0);
}

std::string HomeDirectory() {
  if (const char *home = Setting("HOME")) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd *found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_dir != nullptr)
    return found->pw_dir;
  return {};
}

// Fills `out` from the kernel's random source.
bool SystemRandom(unsigned char *out, std::size_t n) {
  while (n > 0) {
    const ssize_t got = getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

void Checksum(const unsigned char *image, unsigned char out[8]) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(image, kCheckOffset, digest);
  std::memcpy(out, digest, 8);
}

// Creates every missing component of `dir` with mode 0700.
bool MakeDirectories(const std::string &dir) {
  for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    const std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// A file descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  Descriptor &operator=(Descriptor &&other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

enum class Found { kOk, kAbsent, kBad };

// Opens the key directory. It must be a directory itself (not a symbolic
// link), ours, and closed to writes by the group and others: whoever may
// write it could replace or remove the key file, and with it every key
// wrapped under it. Everything after this goes through the descriptor, so
// the checked directory is the one used.
Found OpenKeyDirectory(const std::string &dir, Descriptor *out) {
  Descriptor fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return errno == ENOENT ? Found::kAbsent : Found::kBad;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0)
    return Found::kBad;
  *out = std::move(fd);
  return Found::kOk;
}

bool WriteAll(int fd, const unsigned char *p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Reads the key file of the checked directory. The open never waits (a FIFO
// or device planted under the file's name is opened without blocking, then
// refused), and only an owner-only regular file of ours is read.
Found ReadKeyFile(const Descriptor &dir, SecretBytes *out_image) {
  const Descriptor fd(
      openat(dir.get(), kStorageKeyFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return errno == ENOENT ? Found::kAbsent : Found::kBad;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    return Found::kBad;
  SecretBytes image(kFileLength + 1);
  std::size_t got = 0;
  while (got < image.size()) {
    const ssize_t r = read(fd.get(), image.data() + got, image.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Found::kBad;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  if (got != kFileLength) return Found::kBad;
  unsigned char check[8];
  Checksum(image.data(), check);
  if (std::memcmp(image.data(), kMagic, 4) != 0 || image.data()[4] != 1 || image.data()[5] != VEXA_KEY_TYPE_DES3 ||
      CRYPTO_memcmp(check, image.data() + kCheckOffset, 8) != 0)
    return Found::kBad;
  image.Truncate(kFileLength);
  *out_image = std::move(image);
  return Found::kOk;
}

// Makes a new key file in the checked directory. Two processes racing here
// end up with one key: the file appears only by linkat(), which never
// replaces an existing name.
int32_t CreateKeyFile(const Descriptor &dir, int32_t process_id) {
  SecretBytes image(kFileLength);
  std::memcpy(image.data(), kMagic, 4);
  image.data()[4] = 1;
  image.data()[5] = VEXA_KEY_TYPE_DES3;
  image.data()[6] = image.data()[7] = 0;
  unsigned char tag[8];
  if (!SystemRandom(image.data() + 8, kKeyLength) || !SystemRandom(tag, sizeof tag)) return VXSX_E_STORAGE_KEY;
  Checksum(image.data(), image.data() + kCheckOffset);

  char tmp[96];
  std::snprintf(tmp, sizeof tmp, "%s.tmp.%d.%02x%02x%02x%02x%02x%02x%02x%02x", kStorageKeyFileName,
                static_cast<int>(process_id), tag[0], tag[1], tag[2], tag[3], tag[4], tag[5], tag[6], tag[7]);
  const int fd = openat(dir.get(), tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return VXSX_E_STORAGE_KEY;
  bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, image.data(), image.size()) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok && linkat(dir.get(), tmp, dir.get(), kStorageKeyFileName, 0) != 0 && errno != EEXIST) ok = false;
  unlinkat(dir.get(), tmp, 0);
  if (!ok) return VXSX_E_STORAGE_KEY;
  fsync(dir.get());
  return VXSX_OK;
}

bool Derive(const SecretBytes &image, const char *label, unsigned char out[32]) {
  unsigned int len = 0;
  return HMAC(EVP_sha256(), image.data() + 8, static_cast<int>(kKeyLength),
              reinterpret_cast<const unsigned char *>(label), std::strlen(label), out, &len) != nullptr &&
         len == 32;
}

}  // namespace

std::string StorageKeyDirectory() {
  if (const char *dir = Setting(VXSX_ENV_KEY_DIRECTORY)) return dir;
  if (const char *xdg = Setting("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
    return std::string(xdg) + "/krynt/vxs";
  const std::string home = HomeDirectory();
  if (home.empty()) return {};
  return home + "/.local/share/krynt/vxs";
}

namespace {

int32_t LookForStorageKey(State &state) {
  if (state.storage.looked) return VXSX_OK;
  std::string dir = StorageKeyDirectory();
  // The key's place must not depend on the working directory.
  if (dir.empty() || dir[0] != '/') return VXSX_E_STORAGE_KEY;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();

  Descriptor dir_fd;
  Found found = OpenKeyDirectory(dir, &dir_fd);
  SecretBytes image;
  if (found == Found::kOk) found = ReadKeyFile(dir_fd, &image);
  if (found == Found::kAbsent) {
    if (!CreationAllowed()) {
      state.storage.looked = true;  // no key, and none may be made
      return VXSX_OK;
    }
    if (dir_fd.get() < 0 && (!MakeDirectories(dir) || OpenKeyDirectory(dir, &dir_fd) != Found::kOk))
      return VXSX_E_STORAGE_KEY;
    if (const int32_t rc = CreateKeyFile(dir_fd, state.process_id()); rc != VXSX_OK) return rc;
    found = ReadKeyFile(dir_fd, &image);
  }
  if (found != Found::kOk) return VXSX_E_STORAGE_KEY;

  SecretBytes wrap_key(32);
  unsigned char id[32];
  const bool derived = Derive(image, kWrapKeyLabel, wrap_key.data()) && Derive(image, kKeyIdLabel, id);
  image.Wipe();
  if (!derived) {
    OPENSSL_cleanse(id, sizeof id);
    return VXSX_E_CRYPTO;
  }

  auto key = std::make_unique<Object>();
  key->owner = VEXA_NO_HANDLE;  // permanent
  key->klass = VEXA_CLASS_SECRET_KEY;
  key->role = VEXA_ROLE_KEY_STORAGE;
  key->active = 1;
  key->key_type = VEXA_KEY_TYPE_DES3;
  key->key_bits = kKeyLength * 8;
  key->algorithm.assign(kOidDesEde3CbcIv8.begin(), kOidDesEde3CbcIv8.end());
  VEXA_HANDLE handle = VEXA_NO_HANDLE;
  if (const int32_t rc = state.AddObject(std::move(key), &handle); rc != VXSX_OK) {
    OPENSSL_cleanse(id, sizeof id);
    return rc;
  }
  state.storage.handle = handle;
  state.storage.wrap_key = std::move(wrap_key);
  std::memcpy(state.storage.key_id.data(), id, state.storage.key_id.size());
  OPENSSL_cleanse(id, sizeof id);
  state.storage.looked = true;
  return VXSX_OK;
}

}  // namespace

int32_t EnsureStorageKey(State &state) {
  if (state.storage.ready.load(std::memory_order_acquire)) return VXSX_OK;
  // The first thread to need the key reads or makes its file; the others
  // wait for it once and then read the fields without the mutex.
  std::lock_guard<std::mutex> lock(state.storage.mutex);
  const int32_t rc = LookForStorageKey(state);
  if (rc == VXSX_OK) state.storage.ready.store(true, std::memory_order_release);
  return rc;
}

}  // namespace vexa
