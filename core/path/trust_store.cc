// Trust store filling and snapshots.
#include "core/path/trust_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/store/dpem.h"
#include "krynt_errors.h"
#include "krynt_path.h"

namespace krynt::path {
namespace {

// Reads a regular file of at most KRYNT_TRUST_FILE_MAX bytes through an open
// descriptor, after checking what it is. 0, or KRYN_E_FILE_OPEN, or 1 when
// the descriptor is not a regular file (skipped in a directory).
int32_t ReadRegular(int fd, std::vector<unsigned char> *out) {
  struct stat st;
  // The open descriptor is examined, not the path, so the file that is judged is also the file
  // that is read.
  if (fstat(fd, &st) != 0) return KRYN_E_FILE_OPEN;
  if (!S_ISREG(st.st_mode)) return 1;
  // The size is limited before the buffer is allocated from it.
  if (static_cast<unsigned long long>(st.st_size) > KRYNT_TRUST_FILE_MAX) return KRYN_E_FILE_OPEN;
  out->resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < out->size()) {
    const ssize_t n = read(fd, out->data() + done, out->size() - done);
    if (n < 0) return KRYN_E_FILE_OPEN;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The file may have ended earlier than fstat said; the unread tail of the buffer is dropped.
  out->resize(done);
  return 0;
}

// Closes the descriptor on every way out of a scope. Each descriptor needs a single owner: a copy
// of this struct would close it a second time.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

// Appends to `out` without clearing it, which lets AddPath gather a whole directory in one list.
// After an error, entries added before it may remain.
int32_t SplitCertificates(const unsigned char *data, std::size_t len, std::vector<std::vector<unsigned char>> *out) {
  if (data == nullptr || len == 0) return KRYN_E_NO_DATA;
  // 0x30 is the DER tag of a SEQUENCE, so the whole buffer is taken as one certificate. It is not
  // decoded here; AddDERs finds out whether it is valid.
  if (data[0] == 0x30) {
    out->emplace_back(data, data + len);
    return 0;
  }
  // Checked before the length is narrowed to 32 bits for the PEM reader.
  if (len > KRYNT_TRUST_FILE_MAX) return KRYN_E_BAD_PARAMETER;
  // Text without a PEM block holds no certificate.
  static constexpr char kBegin[] = "-----BEGIN ";
  const auto *end = data + len;
  if (std::search(data, end, kBegin, kBegin + sizeof kBegin - 1) == end) return KRYN_E_NO_DATA;
  DPEM pem;
  // The result is held back: certificates that can be listed count even if this call reports an
  // error, and add_rc only picks the error code when none was found.
  const int32_t add_rc = pem.addElement(KRYN_PEM_CERTIFICATE, data, static_cast<uint32_t>(len));
  std::size_t found = 0;
  for (uint32_t i = 0;; ++i) {
    uint32_t type = 0;
    const unsigned char *der = nullptr;
    uint32_t der_len = 0;
    const int32_t rc = pem.elementInfo(i, &type, &der, &der_len, nullptr);
    if (rc == KRYN_E_NOT_FOUND) break;
    if (rc != 0) return KRYN_E_DECODE;
    // Other PEM blocks, such as a private key in the same file, are passed over.
    if (type != KRYN_PEM_CERTIFICATE && type != KRYN_PEM_TRUSTED_CERTIFICATE) continue;
    out->emplace_back(der, der + der_len);
    ++found;
  }
  if (found == 0) return add_rc == KRYN_E_DECODE ? KRYN_E_DECODE : KRYN_E_NO_DATA;
  return 0;
}

TrustStore::TrustStore() : set_(std::make_shared<AnchorSet>()) {}

// The lock covers only the copy of the pointer. A published set is never changed, as AddDERs
// builds a new one, so the caller can go on reading its snapshot while anchors are added.
std::shared_ptr<const AnchorSet> TrustStore::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

// All or nothing: one certificate that does not decode fails the call before the store is touched,
// and `added` is then not written.
int32_t TrustStore::AddDERs(const std::vector<std::vector<unsigned char>> &ders, uint32_t *added) {
  // Decoding happens outside the lock.
  std::vector<std::shared_ptr<const PathCert>> fresh;
  for (const std::vector<unsigned char> &der : ders) {
    auto cert = std::make_shared<PathCert>();
    if (PrepareCert(der.data(), der.size(), cert.get()) != 0) return KRYN_E_DECODE;
    fresh.push_back(std::move(cert));
  }
  uint32_t count = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // The copy is made under the lock; otherwise two concurrent calls could start from the same set
  // and the later one would discard the other's anchors.
  auto next = std::make_shared<AnchorSet>(*set_);
  for (std::shared_ptr<const PathCert> &cert : fresh) {
    std::string key(cert->der.begin(), cert->der.end());
    // Duplicates are recognised by their full DER bytes, both against the store and within this
    // call. The same new certificate given twice yields a count of 1.
    if (!next->ders.insert(std::move(key)).second) continue;
    // The index the certificate is about to get: with two anchors present it is 2. Anchors are
    // only appended, so indexes already in the maps stay right.
    const std::size_t at = next->anchors.size();
    next->by_subject.emplace(cert->subject_key, at);
    if (!cert->ski.empty()) next->by_ski.emplace(cert->ski, at);
    next->anchors.push_back(std::move(cert));
    ++count;
  }
  set_ = std::move(next);
  if (added != nullptr) *added = count;
  return 0;
}

int32_t TrustStore::AddData(const unsigned char *data, std::size_t len, uint32_t *added) {
  if (added != nullptr) *added = 0;
  std::vector<std::vector<unsigned char>> ders;
  if (const int32_t rc = SplitCertificates(data, len, &ders); rc != 0) return rc;
  return AddDERs(ders, added);
}

int32_t TrustStore::AddPath(const char *path, uint32_t *added) {
  if (added != nullptr) *added = 0;
  Fd top{open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)};
  if (top.fd < 0) return KRYN_E_FILE_OPEN;
  struct stat st;
  if (fstat(top.fd, &st) != 0) return KRYN_E_FILE_OPEN;
  std::vector<std::vector<unsigned char>> ders;
  if (S_ISREG(st.st_mode)) {
    std::vector<unsigned char> bytes;
    if (ReadRegular(top.fd, &bytes) != 0) return KRYN_E_FILE_OPEN;
    // A single file without a certificate is an error, whereas in a directory such a file is
    // skipped.
    if (const int32_t rc = SplitCertificates(bytes.data(), bytes.size(), &ders); rc != 0) return rc;
    return AddDERs(ders, added);
  }
  if (!S_ISDIR(st.st_mode)) return KRYN_E_FILE_OPEN;
  // fdopendir takes over the descriptor it is given and closedir closes it. The duplicate keeps
  // top.fd open for the openat calls below.
  const int dir_fd = dup(top.fd);
  if (dir_fd < 0) return KRYN_E_FILE_OPEN;
  DIR *dir = fdopendir(dir_fd);
  if (dir == nullptr) {
    // fdopendir failed, so the duplicate still belongs to this function.
    close(dir_fd);
    return KRYN_E_FILE_OPEN;
  }
  int32_t result = 0;
  std::vector<std::string> names;
  for (struct dirent *e = readdir(dir); e != nullptr; e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  closedir(dir);
  for (const std::string &name : names) {
    // Links are skipped: O_NOFOLLOW refuses them before anything is read.
    Fd file{openat(top.fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0) continue;
    std::vector<unsigned char> bytes;
    const int32_t rc = ReadRegular(file.fd, &bytes);
    // Subdirectories, sockets and the like are skipped, but a regular file that is too large or
    // cannot be read fails the whole load.
    if (rc == 1) continue;
    if (rc != 0) return rc;
    const int32_t split = SplitCertificates(bytes.data(), bytes.size(), &ders);
    // A README or an empty file may lie among the certificates; a file whose PEM does not decode
    // ends the load instead.
    if (split == KRYN_E_NO_DATA) continue;
    if (split != 0) return split;
  }
  if (ders.empty()) return KRYN_E_NO_DATA;
  // One call for all files, so the directory's certificates enter the store together or not at
  // all.
  result = AddDERs(ders, added);
  return result;
}

}  // namespace krynt::path
