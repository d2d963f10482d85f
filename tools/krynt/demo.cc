// `krynt demo`: a small PKI made and checked with the library's public calls.
// In a temporary directory it creates a root CA, an intermediate CA and a
// leaf, keeps them in a key-cache file, serves the CAs' CRLs (issued by the
// library; openssl only cross-checks them) from an HTTP server of its own on 127.0.0.1,
// verifies the chain with revocation, revokes the leaf and verifies again,
// and exports the leaf's key and chain as PKCS#12 and imports it back.
// The temporary directory (it holds wrapped keys) goes whatever happens:
// after success, after a failure, and on SIGINT, SIGTERM or SIGHUP, which a
// thread of the demo waits for (the signals are blocked everywhere else).
#include <arpa/inet.h>
#include <ftw.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "krynt_cache.h"
#include "krynt_certificate.h"
#include "krynt_crlcache.h"
#include "krynt_errors.h"
#include "krynt_frame.h"
#include "krynt_issue.h"
#include "krynt_verify.h"
#include "krynt_x509.h"
#include "tools/krynt/der.h"
#include "tools/krynt/format.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {
namespace {

using Bytes = std::vector<unsigned char>;

// The demo's password for its PKCS#12 file; it never leaves the process but
// through the environment of the openssl child that reads the file.
constexpr const char *kPfxPassword = "demo password";

void Step(const char *text) { std::printf("\n-- %s\n", text); }

// Maps the library's return codes, where 0 is success, to a bool and prints the failure on the
// way. Callers chain it with &&, so the first failing call is the one reported and the calls after
// it are not made.
bool Ok(const char *what, int32_t rc) {
  if (rc == 0) return true;
  std::printf("   %s failed: %s\n", what, DescribeError(rc).c_str());
  return false;
}

// Widens byte by byte, one code unit for each char, so it suits ASCII text only. The closing 0
// matters: callers pass data() without a length, and the terminator is what ends the string.
std::vector<unicode> Text(const std::string &s) {
  std::vector<unicode> u(s.begin(), s.end());
  u.push_back(0);
  return u;
}

// Encodes one DER element with the shortest length form. 5 content octets give the length 05, 200
// give 81 C8, and 300 give 82 01 2C. The longest form here has two length octets, so content must
// stay within 65535 octets.
Bytes Tlv(unsigned char tag, const Bytes &content) {
  Bytes out{tag};
  const std::size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
  } else if (n < 0x100) {
    out.insert(out.end(), {0x81, static_cast<unsigned char>(n)});
  } else {
    out.insert(out.end(), {0x82, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// cRLDistributionPoints with one full name, a URI.
Bytes DistributionPointExtension(const std::string &uri) {
  // Context tag 6, primitive, is the URI choice of GeneralName.
  const Bytes name = Tlv(0x86, Bytes(uri.begin(), uri.end()));
  // From the inside out: fullName [0], distributionPoint [0], the DistributionPoint sequence, and
  // the sequence of all points.
  const Bytes points = Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA0, name))));
  Bytes inner = {0x06, 0x03, 0x55, 0x1D, 0x1F};
  // The value is wrapped in an OCTET STRING that follows the OID directly. With no BOOLEAN between
  // them the extension takes the default, not critical.
  const Bytes value = Tlv(0x04, points);
  inner.insert(inner.end(), value.begin(), value.end());
  return Tlv(0x30, inner);
}

bool WriteFile(const std::string &path, const unsigned char *data, std::size_t len, mode_t mode = 0600) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // The mode is set while the file is still empty, before any key bytes are written. Unlike a mode
  // given at creation, chmod is not reduced by the umask.
  chmod(path.c_str(), mode);
  // With a length of 0 the data pointer may be null, as it is for the empty CRL database, so
  // fwrite is skipped.
  const bool ok = len == 0 || std::fwrite(data, 1, len, f) == len;
  // fclose stands first so that it runs even after a short write. Its result counts because
  // buffered bytes may reach the disk only here.
  return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
Bytes ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The signals that end the demo early, and the mask the demo started with,
// which its child processes get back.
sigset_t g_stop_signals;
sigset_t g_start_mask;
// The child process running now (0: none), for the signal thread to end
// with everything it started.
std::atomic<pid_t> g_child{0};

// Runs `command` with sh, its output discarded; the exit status, or -1.
// Not std::system: that ignores SIGINT in the demo while the child runs.
int Shell(const std::string &command) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setsigmask(&attr, &g_start_mask);
  posix_spawnattr_setsigdefault(&attr, &g_stop_signals);
  // A process group of its own, which the signal thread ends as a whole.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  const std::string line = command + " >/dev/null 2>&1";
  char sh[] = "sh", dash_c[] = "-c";
  char *argv[] = {sh, dash_c, const_cast<char *>(line.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "sh", nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return -1;
  g_child = pid;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  g_child = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The openssl command, searched for as sh would.
bool HaveOpenssl() {
  const char *path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/openssl";
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) {
  remove(path);
  return 0;
}

// Removes the tree under `dir`, never following a link.
void RemoveTree(const std::string &dir) { nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

// The demo's temporary directory: made under $TMPDIR (or /tmp), removed by
// Remove(), by the destructor, or by the signal thread, whichever comes first.
class DemoDirectory {
 public:
  DemoDirectory() {
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/krynt-demo-XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~DemoDirectory() { Remove(); }
  DemoDirectory(const DemoDirectory &) = delete;
  DemoDirectory &operator=(const DemoDirectory &) = delete;
  const std::string &path() const { return path_; }
  void Keep() {
    std::lock_guard<std::mutex> hold(lock_);
    keep_ = true;
  }
  // Removes the directory unless kept; true when it was removed now.
  bool Remove() {
    std::lock_guard<std::mutex> hold(lock_);
    if (path_.empty() || keep_ || removed_) return false;
    RemoveTree(path_);
    removed_ = true;
    return true;
  }

 private:
  std::mutex lock_;
  std::string path_;
  bool keep_ = false;
  bool removed_ = false;
};

// Waits for the stop signals while the demo runs. On one, it ends the child
// process running, removes the directory and ends the process by the same
// signal, with its default action.
class SignalWatch {
 public:
  explicit SignalWatch(DemoDirectory &dir) : dir_(dir), thread_([this] { Watch(); }) {}
  ~SignalWatch() {
    stop_ = true;
    thread_.join();
  }
  SignalWatch(const SignalWatch &) = delete;
  SignalWatch &operator=(const SignalWatch &) = delete;

 private:
  void Watch() {
    const timespec tick{0, 100 * 1000 * 1000};
    while (!stop_) {
      const int sig = sigtimedwait(&g_stop_signals, nullptr, &tick);
      if (sig <= 0) continue;
      const pid_t child = g_child;
      if (child > 0) kill(-child, SIGTERM);
      const bool removed = dir_.Remove();
      std::fprintf(stderr, "\nkrynt demo: stopped by signal %d%s\n", sig,
                   removed ? "; its temporary directory is removed" : "");
      signal(sig, SIG_DFL);
      pthread_sigmask(SIG_UNBLOCK, &g_stop_signals, nullptr);
      raise(sig);
      _exit(128 + sig);
    }
  }

  DemoDirectory &dir_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// An HTTP/1.0 server on 127.0.0.1 that answers GET /NAME with the bytes
// published under NAME, and 404 otherwise.
class CrlServer {
 public:
  // sin_port stays 0, so the kernel picks a free port and getsockname reads it back. The socket is
  // listening before the thread starts, so connections queue as soon as the constructor returns.
  // On any failure port_ stays 0 and no thread exists; RunSteps tests for that.
  CrlServer() {
    // Close-on-exec keeps the openssl children started by Shell from inheriting the socket.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
      return;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: the flag is set, shutdown wakes a thread blocked in accept4, join waits for
  // it, and only then is the descriptor closed. Closing before the join could let the number be
  // reused while Serve still accepts on it.
  ~CrlServer() {
    stop_ = true;
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  CrlServer(const CrlServer &) = delete;
  CrlServer &operator=(const CrlServer &) = delete;

  uint16_t port() const { return port_; }
  // Publishing under an existing name replaces the body. Step 5 relies on this to put the CRL with
  // the revoked leaf in place of the earlier inter.crl.
  void Publish(const std::string &name, Bytes body) {
    std::lock_guard<std::mutex> hold(lock_);
    files_[name] = std::move(body);
  }
  int requests() const { return requests_.load(); }

 private:
  // Handles one connection at a time, with a single recv for the request, one reply and a close.
  // It runs on thread_ until the destructor stops it.
  void Serve() {
    while (!stop_) {
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        // An interrupted accept goes back through the stop_ test. Any other error, including the
        // one shutdown causes, ends the thread.
        if (errno == EINTR) continue;
        return;
      }
      char buf[2048];
      const ssize_t n = recv(c, buf, sizeof buf - 1, 0);
      std::string head = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
      std::string path;
      // For "GET /root.crl HTTP/1.0" the space is found at 13, and 13 - 5 gives the 8 characters
      // of "root.crl". Without a second space the count becomes huge and substr takes the rest.
      // Anything but a GET leaves the path empty, which matches no published name and gets a 404.
      if (head.rfind("GET /", 0) == 0) path = head.substr(5, head.find(' ', 5) - 5);
      Bytes body;
      bool found = false;
      {
        // The body is copied out under the lock, so Publish is not held up while a slow client
        // receives it.
        std::lock_guard<std::mutex> hold(lock_);
        auto it = files_.find(path);
        if (it != files_.end()) {
          body = it->second;
          found = true;
        }
      }
      // Counts every reply, 404s included, and does so before sending, so a client that has its
      // answer is already in the count that step 4 prints.
      ++requests_;
      std::ostringstream reply;
      reply << (found ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 404 Not Found\r\n")
            << "Content-Type: application/pkix-crl\r\nContent-Length: " << body.size() << "\r\n\r\n";
      // Both sends use MSG_NOSIGNAL: a client that hangs up early then causes an error return
      // instead of a SIGPIPE that would end the process.
      const std::string h = reply.str();
      (void)!send(c, h.data(), h.size(), MSG_NOSIGNAL);
      if (!body.empty()) (void)!send(c, body.data(), body.size(), MSG_NOSIGNAL);
      close(c);
    }
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  // stop_ and requests_ are atomic because one thread writes them while the other reads them
  // without taking lock_. files_ is the member that lock_ guards.
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::mutex lock_;
  std::map<std::string, Bytes> files_;
  std::thread thread_;
};

// One certificate-builder context.
class Builder {
 public:
  Builder() { KRYNT_CertificateCreateContext(&handle_); }
  ~Builder() { KRYNT_CertificateFreeContext(handle_); }
  // A copy would free the same handle twice.
  Builder(const Builder &) = delete;
  Builder &operator=(const Builder &) = delete;
  uint32_t handle() const { return handle_; }

  // Takes one of the library's info calls as a parameter, so one method fetches the certificate,
  // the request or the wrapped key. The bytes are copied into a vector that no longer depends on
  // the context. A failed call gives an empty vector, which callers test for.
  Bytes Result(int32_t (*info)(uint32_t, uint32_t *, const unsigned char **)) const {
    uint32_t len = 0;
    const unsigned char *data = nullptr;
    if (info(handle_, &len, &data) != 0) return {};
    return Bytes(data, data + len);
  }

 private:
  uint32_t handle_ = 0;
};

// A CA's extension list: basic constraints (cA) and key usage, both critical,
// and optionally a distribution point.
struct Extensions {
  // der owns the encoded bytes; nodes is the library's linked list, pointing into them.
  std::vector<Bytes> der;
  std::vector<KRYN_ASN1_Extensions> nodes;
  // Rebuilds the list on each call. nodes gets its full size first, so the addresses of later
  // elements stay valid while they are linked. The result points into this object, so der must not
  // change, and the object must stay alive, until the library call that uses the list returns. No
  // extensions gives null.
  const KRYN_ASN1_Extensions *Link() {
    nodes.assign(der.size(), KRYN_ASN1_Extensions{});
    for (std::size_t i = 0; i < der.size(); ++i) {
      nodes[i].length = static_cast<uint32_t>(der[i].size());
      nodes[i].data = der[i].data();
      nodes[i].next = i + 1 < der.size() ? &nodes[i + 1] : nullptr;
    }
    return nodes.empty() ? nullptr : nodes.data();
  }
};

// Copies at once, because ExtensionsFor reuses the same len and data for its next encoding.
Bytes Encoded(int32_t rc, uint32_t len, const unsigned char *data) {
  return rc == 0 ? Bytes(data, data + len) : Bytes();
}

// Builds the list for CAs and for the leaf; the leaf's basic constraints carry no cA flag. Only
// the root passes an empty dp_uri, and so it gets no distribution point.
Extensions ExtensionsFor(uint32_t builder, bool ca, const std::string &dp_uri) {
  Extensions e;
  uint32_t len = 0;
  const unsigned char *data = nullptr;
  int32_t rc = KRYNT_CertificateEncodeBasicConstraintsExtension(builder, ca ? KRYN_BC_CA_TRUE : 0,
                                                                KRYN_BC_NO_PATH_LENGTH, KRYN_EXT_FLAG_CRITICAL,
                                                                &len, &data);
  e.der.push_back(Encoded(rc, len, data));
  // Key usage bits count from the top of 16: digitalSignature is bit 0 (0x8000), keyCertSign bit 5
  // (0x0400) and cRLSign bit 6 (0x0200), so the CA's two add up to 0x0600. Without cRLSign the
  // CRLs that openssl signs with this key should not be accepted.
  const uint32_t usage = ca ? 0x0600 : 0x8000;  // keyCertSign + cRLSign, or digitalSignature
  rc = KRYNT_CertificateEncodeKeyUsageExtension(builder, usage, KRYN_EXT_FLAG_CRITICAL, &len, &data);
  e.der.push_back(Encoded(rc, len, data));
  if (!dp_uri.empty()) e.der.push_back(DistributionPointExtension(dp_uri));
  return e;
}

struct Credential {
  Bytes certificate;
  // Kept in the library's wrapped form throughout; PrepareOpensslCA is the one place that unwraps
  // a key, and it does so for the CAs.
  Bytes wrapped_key;
};

// A key cache holding one CA's wrapped key and certificate.
class SignerCache {
 public:
  // Signing takes the issuer from a cache handle, not from raw bytes, so MakeIssued builds one of
  // these for the length of a single signature.
  explicit SignerCache(const Credential &ca) {
    KRYNT_CacheCreateContext(&handle_);
    KRYNT_CacheAddElement(handle_, KRYN_PEM_WRAPPED_KEY, ca.wrapped_key.data(),
                          static_cast<uint32_t>(ca.wrapped_key.size()));
    KRYNT_CacheAddElement(handle_, KRYN_PEM_CERTIFICATE, ca.certificate.data(),
                          static_cast<uint32_t>(ca.certificate.size()));
  }
  ~SignerCache() { KRYNT_CacheFreeContext(handle_); }
  SignerCache(const SignerCache &) = delete;
  SignerCache &operator=(const SignerCache &) = delete;
  uint32_t handle() const { return handle_; }

 private:
  uint32_t handle_ = 0;
};

constexpr uint32_t kSha256 = KRYN_SIG_ALG_SHA256_RSA;

bool MakeRoot(Credential *out) {
  Builder b;
  const int64_t now = std::time(nullptr);
  Extensions ext = ExtensionsFor(b.handle(), true, "");
  const std::vector<unicode> subject = Text(".CN=Demo Root CA.O=krynt demo");
  // Validity starts 300 seconds in the past, so a verifier whose clock is slightly behind still
  // accepts the certificate. It ends after 30 days, later than the 10 days given to issued
  // certificates, so the root outlives what it signs.
  if (!Ok("creating the root", KRYNT_CertificateCreate(b.handle(), KRYN_KEY_ALG_RSA, 2048, subject.data(), kSha256,
                                                       0x2, now - 300, now + 86400 * 30, 0, 0, ext.Link()))) {
    return false;
  }
  out->certificate = b.Result(KRYNT_CertificateCertificateInfo);
  out->wrapped_key = b.Result(KRYNT_CertificateWrappedPriavateKeyInfo);
  // Both parts are needed later, the key to sign the intermediate and the certificate to end the
  // chain, so either one missing is a failure.
  return !out->certificate.empty() && !out->wrapped_key.empty();
}

// A key pair and request for `subject`, signed by `issuer` with `ext`.
bool MakeIssued(const Credential &issuer, const char *subject, bool ca, const std::string &dp_uri, Credential *out) {
  // Two contexts with separate results: requester makes the key pair and the request, signer makes
  // the certificate from that request.
  Builder requester, signer;
  const std::vector<unicode> name = Text(subject);
  if (!Ok("creating a request", KRYNT_CertificateCreate(requester.handle(), KRYN_KEY_ALG_RSA, 2048, name.data(),
                                                        kSha256, 0x1, 0, 0, 0, 0, nullptr))) {
    return false;
  }
  const Bytes request = requester.Result(KRYNT_CertificateCSRInfo);
  // The private key comes from the requester and the certificate from the signer; together they
  // make one Credential.
  out->wrapped_key = requester.Result(KRYNT_CertificateWrappedPriavateKeyInfo);
  SignerCache cache(issuer);
  Extensions ext = ExtensionsFor(signer.handle(), ca, dp_uri);
  const int64_t now = std::time(nullptr);
  // The same name goes into the request and into the signing call. ext and cache are locals that
  // outlive the call, as the list and the handle passed here require.
  if (!Ok("signing the request",
          KRYNT_CertificateSignCertificate(signer.handle(), cache.handle(), 0, request.data(),
                                           static_cast<uint32_t>(request.size()), name.data(), now - 300,
                                           now + 86400 * 10, ext.Link()))) {
    return false;
  }
  out->certificate = signer.Result(KRYNT_CertificateCertificateInfo);
  return !out->certificate.empty();
}

// The serialNumber INTEGER contents of a DER certificate (empty when it
// does not read): Certificate { TBSCertificate { [0] version, serialNumber, ... } }.
Bytes SerialOf(const Bytes &certificate) {
  DerElement cert, tbs;
  std::vector<DerElement> fields;
  if (!ReadDer(certificate.data(), certificate.size(), &cert) || !ReadDer(cert.content, cert.length, &tbs) ||
      !ReadDerChildren(tbs.content, tbs.length, &fields) || fields.size() < 2)
    return {};
  const DerElement &serial = fields[0].identifier == 0xA0 ? fields[1] : fields[0];
  if (serial.identifier != 0x02) return {};
  return Bytes(serial.content, serial.content + serial.length);
}

// Issues the CA's CRL number `number` listing `revoked` (keyCompromise) with
// the library, checks it with openssl (a cross-check only), and publishes it.
bool PublishCRL(CrlServer &server, const std::string &dir, const std::string &name, const Credential &ca,
                uint64_t number, const std::vector<Bytes> &revoked) {
  const int64_t now = std::time(nullptr);
  std::vector<KRYN_CRLEntry> entries;
  for (const Bytes &serial : revoked)
    entries.push_back({serial.data(), static_cast<uint32_t>(serial.size()), 1, now - 60, 0, nullptr, 0});
  KRYN_CRLIssueOptions o{};
  o.size = sizeof o;
  o.thisUpdate = now - 60;
  o.nextUpdate = now + 7 * 86400;
  o.crlNumber = number;
  SignerCache cache(ca);
  uint32_t issuer = 0;
  if (!Ok("creating an issuing context", KRYNT_IssueCreateContext(&issuer))) return false;
  const unsigned char *crl = nullptr;
  uint32_t length = 0;
  const bool made = Ok("issuing the CRL", KRYNT_IssueCRL(issuer, cache.handle(), &o, entries.data(),
                                                         static_cast<uint32_t>(entries.size()), nullptr)) &&
                    Ok("reading the CRL", KRYNT_IssueResult(issuer, &crl, &length));
  const Bytes der = made ? Bytes(crl, crl + length) : Bytes();
  KRYNT_IssueFreeContext(issuer);
  const std::string base = dir + "/" + name;
  if (!made || !WriteFile(base + ".crl", der.data(), der.size(), 0644) ||
      !WriteFile(base + ".der", ca.certificate.data(), ca.certificate.size(), 0644))
    return false;
  const bool checked = Shell("openssl x509 -inform DER -in '" + base + ".der' -out '" + base + ".pem' && openssl crl"
                             " -inform DER -in '" + base + ".crl' -noout -CAfile '" + base + ".pem'") == 0;
  std::printf("   %s.crl: number %llu, %zu entries, %u bytes; openssl crl (cross-check): %s\n", name.c_str(),
              static_cast<unsigned long long>(number), entries.size(), length, checked ? "verify OK" : "refused");
  server.Publish(name + ".crl", der);
  return checked;
}

// Verifies leaf -> intermediate -> root against a fresh private CRL cache.
int32_t VerifyChain(const Credential &leaf, const Credential &inter, const Credential &root, uint32_t *reason,
                    uint32_t *crl_reason) {
  // The nodes are both an array and a linked list, leaf first; the array is what lets a node's
  // position be computed later.
  KRYN_CertChain nodes[3] = {};
  const Credential *certs[3] = {&leaf, &inter, &root};
  for (int i = 0; i < 3; ++i) {
    // The field is not const, hence the cast.
    nodes[i].cert = const_cast<unsigned char *>(certs[i]->certificate.data());
    nodes[i].certLen = static_cast<uint32_t>(certs[i]->certificate.size());
    nodes[i].next = i < 2 ? &nodes[i + 1] : nullptr;
  }
  int32_t context = 0;
  // A new cache for each call makes the second verification fetch the CRLs again; one kept from
  // step 4 could still hold the inter.crl from before the revocation. If creation fails, Ok prints
  // the real code and the caller sees KRYN_E_NO_MEMORY whatever it was.
  if (!Ok("creating a CRL cache", KRYNT_CreateCRLCacheContext(&context))) return KRYN_E_NO_MEMORY;
  KRYNT_ENHANCED_VERIFY_OPTIONS options{};
  // With OCSP off, revocation is decided by the CRLs this demo serves.
  options.flags = KRYN_OPT_NO_OCSP;
  uint32_t reserved = 0;
  int32_t revoked_at = 0, invalid_since = 0;
  KRYN_CertChain *invalid = nullptr;
  const int32_t rc = KRYNT_VerifyCertChain(nodes, 0, crl_reason, &reserved, &revoked_at, &invalid_since, &invalid,
                                           reason, static_cast<uint32_t>(context), &options);
  KRYNT_FreeCRLCacheContext(context);
  // The distance from the first node plus one gives a position counted from 1, so the leaf is #1
  // and the root #3.
  if (invalid != nullptr) std::printf("   invalid certificate: #%d of the chain\n", static_cast<int>(invalid - nodes) + 1);
  return rc;
}

bool RunSteps(const std::string &dir) {
  CrlServer server;
  if (server.port() == 0) {
    std::printf("   cannot listen on 127.0.0.1\n");
    return false;
  }
  const std::string base_url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  std::printf("   working in %s; CRLs served at %s\n", dir.c_str(), base_url.c_str());

  Step("1. a root CA, an intermediate CA and a leaf, each key made and wrapped by the provider");
  Credential root, inter, leaf;
  if (!MakeRoot(&root) ||
      !MakeIssued(root, ".CN=Demo Intermediate CA.O=krynt demo", true, base_url + "root.crl", &inter) ||
      !MakeIssued(inter, ".CN=leaf.demo.test.O=krynt demo", false, base_url + "inter.crl", &leaf)) {
    return false;
  }
  std::printf("   root %zu bytes, intermediate %zu bytes, leaf %zu bytes (wrapped keys %zu bytes each)\n",
              root.certificate.size(), inter.certificate.size(), leaf.certificate.size(), leaf.wrapped_key.size());

  Step("2. the leaf's key and the chain kept in a key-cache file");
  const std::string cache_file = dir + "/leaf-cache.pem";
  {
    uint32_t cache = 0;
    KRYNT_CacheCreateContext(&cache);
    bool ok = Ok("adding the leaf key", KRYNT_CacheAddElement(cache, KRYN_PEM_WRAPPED_KEY, leaf.wrapped_key.data(),
                                                              static_cast<uint32_t>(leaf.wrapped_key.size())));
    for (const Credential *c : {&leaf, &inter}) {
      ok = ok && Ok("adding a certificate", KRYNT_CacheAddElement(cache, KRYN_PEM_CERTIFICATE, c->certificate.data(),
                                                                  static_cast<uint32_t>(c->certificate.size())));
    }
    ok = ok && Ok("adding the root", KRYNT_CacheAddElement(cache, KRYN_PEM_TRUSTED_CERTIFICATE,
                                                           root.certificate.data(),
                                                           static_cast<uint32_t>(root.certificate.size())));
    const std::vector<unicode> name = Text("leaf-cache");
    ok = ok && Ok("writing the cache file", KRYNT_CacheWrite(cache, KRYN_PEM_PLAIN_NAME | KRYN_PEM_OVERWRITE,
                                                             name.data(), cache_file.c_str()));
    KRYNT_CacheFreeContext(cache);
    if (!ok) return false;
  }
  struct stat st {};
  stat(cache_file.c_str(), &st);
  std::printf("   %s (mode %03o)\n", cache_file.c_str(), static_cast<unsigned>(st.st_mode & 0777));

  Step("3. the CAs' CRLs, issued by the library, served over HTTP");
  if (!PublishCRL(server, dir, "root", root, 1, {}) || !PublishCRL(server, dir, "inter", inter, 1, {})) {
    return false;
  }

  Step("4. the chain verified with revocation (CRLs fetched from their distribution points)");
  uint32_t reason = 0, crl_reason = 0;
  int32_t rc = VerifyChain(leaf, inter, root, &reason, &crl_reason);
  std::printf("   result: %s, %d HTTP requests\n", rc == 0 ? "chain verified" : DescribeError(rc).c_str(),
              server.requests());
  if (rc != 0) return false;

  Step("5. the intermediate revokes the leaf (keyCompromise); verified again");
  const Bytes leaf_serial = SerialOf(leaf.certificate);
  if (leaf_serial.empty() || !PublishCRL(server, dir, "inter", inter, 2, {leaf_serial})) {
    std::printf("   the leaf could not be revoked\n");
    return false;
  }
  rc = VerifyChain(leaf, inter, root, &reason, &crl_reason);
  std::printf("   result: %s\n", rc == 0 ? "chain verified" : DescribeError(rc).c_str());
  std::printf("   invalidity reason %s (%u), CRL reason %s (%u)\n", InvalidityReasonName(reason), reason,
              NameOr(CRLReasonName(crl_reason), "unknown"), crl_reason);
  if (rc != KRYN_E_CERT_INVALID || reason != KRYN_REASON_REVOKED) return false;

  Step("6. the leaf's key and chain exported as PKCS#12, read by openssl, imported back");
  uint32_t cache = 0;
  KRYNT_CacheCreateContext(&cache);
  const std::vector<unicode> name = Text("leaf-cache");
  const std::vector<unicode> password = Text(kPfxPassword);
  const unsigned char *pfx = nullptr;
  uint32_t pfx_len = 0;
  bool ok = Ok("exporting", KRYNT_CacheExportToPKCS12(cache, KRYN_PEM_PLAIN_NAME, name.data(), cache_file.c_str(),
                                                      password.data(), &pfx, &pfx_len));
  const std::string pfx_file = dir + "/leaf.p12";
  ok = ok && WriteFile(pfx_file, pfx, pfx_len);
  KRYNT_CacheFreeContext(cache);
  if (!ok) return false;
  setenv("KRYNT_DEMO_PFX_PASSWORD", kPfxPassword, 1);
  // The certificates are sealed with 40-bit RC2, as the format's classic
  // readers expect; OpenSSL 3 keeps that cipher in its legacy provider.
  const int openssl_rc =
      Shell("openssl pkcs12 -legacy -in '" + pfx_file + "' -info -noout -passin env:KRYNT_DEMO_PFX_PASSWORD");
  unsetenv("KRYNT_DEMO_PFX_PASSWORD");
  std::printf("   leaf.p12: %u bytes; openssl pkcs12 -info: %s\n", pfx_len, openssl_rc == 0 ? "read" : "refused");
  const Bytes again = ReadWholeFile(pfx_file);
  uint32_t imported = 0, count = 0;
  KRYNT_CacheCreateContext(&imported);
  ok = Ok("importing", KRYNT_CacheAddPKCS12Elements(imported, password.data(), again.data(),
                                                    static_cast<uint32_t>(again.size()), &count));
  KRYNT_CacheFreeContext(imported);
  if (!ok) return false;
  std::printf("   imported %u elements (the wrapped key, its certificate and the chain)\n", count);
  return openssl_rc == 0;
}

}  // namespace

int RunDemo(const Args &) {
  // Blocked before the library or the demo starts a thread, so that only
  // the signal thread takes them.
  sigemptyset(&g_stop_signals);
  sigaddset(&g_stop_signals, SIGINT);
  sigaddset(&g_stop_signals, SIGTERM);
  sigaddset(&g_stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &g_stop_signals, &g_start_mask);
  const bool ok = [] {
    std::printf("krynt %X.%X.%X demo: a small PKI made and checked with the library\n", KRYNT_Version() >> 16,
                (KRYNT_Version() >> 8) & 0xFF, KRYNT_Version() & 0xFF);
    if (!HaveOpenssl()) {
      std::fprintf(stderr,
                   "krynt demo: the openssl command is not installed (not found in PATH); the demo makes its CRLs "
                   "and reads its PKCS#12 file with it. Install the openssl package and run it again.\n");
      return false;
    }
    DemoDirectory dir;
    if (dir.path().empty()) {
      std::fprintf(stderr, "krynt demo: cannot make a temporary directory: %s\n", std::strerror(errno));
      return false;
    }
    if (std::getenv("KRYNT_DEMO_KEEP") != nullptr) dir.Keep();
    SignalWatch watch(dir);
    // The provider's storage key: the user's own unless none is chosen, then
    // a fresh one for the demo, inside its directory.
    if (std::getenv("KRYNT_VXS_KEYDIR") == nullptr) {
      const std::string keys = dir.path() + "/keys";
      mkdir(keys.c_str(), 0700);
      setenv("KRYNT_VXS_KEYDIR", keys.c_str(), 1);
    }
    bool done = false;
    try {
      done = RunSteps(dir.path());
    } catch (const std::exception &e) {
      std::printf("   stopped: %s\n", e.what());
    }
    if (!dir.Remove() && std::getenv("KRYNT_DEMO_KEEP") != nullptr) {
      std::printf("\n   kept %s (KRYNT_DEMO_KEEP is set)\n", dir.path().c_str());
    }
    return done;
  }();
  std::printf("\n%s\n", ok ? "demo done" : "demo failed");
  std::fflush(stdout);
  pthread_sigmask(SIG_SETMASK, &g_start_mask, nullptr);
  return ok ? 0 : 1;
}

}  // namespace krynt::tool
