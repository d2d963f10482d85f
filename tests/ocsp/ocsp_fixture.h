// What the OCSP tests share: a small PKI made by the openssl CLI once per
// suite (a CA, a good and a revoked leaf with an OCSP URL, the responder's
// index, and TLS server certificates), chain nodes with decoded
// certificates, and a loopback responder process that answers through
// `openssl ocsp`.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/decode/cx509.h"
#include "core/status/internal_data.h"
#include "provider/vxs.h"
#include "support/test_support.h"

namespace krynt::test {

// Builds the certificates and files the OCSP tests work on, wraps decoded certificates as chain
// nodes, and runs a responder process over the same directory. Every path comes from one temporary
// directory that OcspPki owns and deletes, so it has to outlive the responders started on it.
// Setup failures do not throw: they show as an empty path() or a port() of 0, which a test checks
// before going on.
class OcspPki {
 public:
  // Makes the files; empty path() on failure.
  OcspPki() {
    char tmpl[] = "/tmp/krynt-ocsp-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    const std::string dir = tmpl;
    // set -e ends the script with a non-zero status when a plain command fails. The raw string
    // leaves \t and \n for printf to expand into the tabs and line ends of the index.
    const std::string script = "set -e; cd '" + dir + R"(';
cat > ext.cnf <<'X'
[leaf]
basicConstraints=CA:FALSE
authorityInfoAccess=OCSP;URI:http://127.0.0.1:1/ocsp,caIssuers;URI:http://127.0.0.1:1/ca.der
[server_ip]
subjectAltName=IP:127.0.0.1
extendedKeyUsage=serverAuth
[server_name]
subjectAltName=DNS:elsewhere.example
extendedKeyUsage=serverAuth
X
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj '/O=Krynt Test/CN=OCSP Test CA' -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 30 -subj '/CN=Other CA' 2>/dev/null
issue() { # name subject extensions signer
  openssl req -new -newkey rsa:2048 -nodes -keyout $1.key -out $1.csr -subj "$2" 2>/dev/null
  openssl x509 -req -in $1.csr -CA $4.pem -CAkey $4.key -CAcreateserial -days 10 -extfile ext.cnf -extensions $3 -out $1.pem 2>/dev/null
  openssl x509 -in $1.pem -outform DER -out $1.der
}
issue good /CN=good.example.org leaf ca
issue revoked /CN=revoked.example.org leaf ca
issue server_ip /CN=127.0.0.1 server_ip ca
issue server_name /CN=elsewhere.example server_name ca
issue server_other /CN=127.0.0.1 server_ip other
openssl x509 -in ca.pem -outform DER -out ca.der
g=$(openssl x509 -in good.pem -noout -serial | cut -d= -f2)
r=$(openssl x509 -in revoked.pem -noout -serial | cut -d= -f2)
printf 'V\t300101000000Z\t\t%s\tunknown\t/CN=good.example.org\n' "$g" > index.txt
printf 'R\t300101000000Z\t240101000000Z,keyCompromise\t%s\tunknown\t/CN=revoked.example.org\n' "$r" >> index.txt
)";
    if (Run(script) == 0) path_ = dir;
  }
  ~OcspPki() {
    // Also removes whatever tests wrote there later, such as requests and port files.
    if (!path_.empty()) Run("rm -rf '" + path_ + "'");
  }
  // A copy would delete the directory while the other object still uses it.
  OcspPki(const OcspPki &) = delete;
  OcspPki &operator=(const OcspPki &) = delete;

  const std::string &path() const { return path_; }
  std::string File(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A chain node with its decoded certificate, as the verification makes them.
struct OcspNode {
  Bytes der;
  KRYN_CertChain chain{};
  // A failed decode is recorded as a test failure, but the node is still constructed.
  explicit OcspNode(const std::string &file) : der(ReadFile(file)) {
    // Borrows the buffer of der, which must not be resized while the node lives.
    chain.cert = der.data();
    chain.certLen = static_cast<uint32_t>(der.size());
    chain.internal = new InternalData;
    chain.internal->x509 = new CX509;
    EXPECT_EQ(chain.internal->x509->Decode(der.data(), der.size()), 0) << file;
  }
  // Members are destroyed after this body, so der is still valid during the call.
  ~OcspNode() { free_InternalData(&chain); }
  OcspNode(const OcspNode &) = delete;
  OcspNode &operator=(const OcspNode &) = delete;
};

inline bool WriteBytes(const std::string &path, const Bytes &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; its result counts
  // because buffered bytes may only reach the file here.
  return std::fclose(f) == 0 && ok;
}

// The responder script of the tests, run as its own process on 127.0.0.1.
class OcspResponder {
 public:
  // `extra`: more arguments (--mode, --tls).
  OcspResponder(const OcspPki &pki, const std::string &name, const std::string &extra = "") {
    port_file_ = pki.File(name + ".port");
    // A port file left by an earlier responder of the same name would be read as this one's port.
    std::remove(port_file_.c_str());
    const std::string script = std::string(KRYNT_TEST_DATA) + "/../ocsp/ocsp_responder.py";
    pid_ = fork();
    if (pid_ == 0) {
      // exec replaces the shell, so pid_ is the Python process and gets the SIGTERM. The shell
      // splits extra into arguments, so paths inside it need their own quotes.
      const std::string command = "exec python3 '" + script + "' --dir '" + pki.path() + "' --port-file '" +
                                  port_file_ + "' " + extra;
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
      // Reached only if execl fails; _exit skips the exit handlers and stdio buffers inherited
      // from the test process.
      _exit(127);
    }
    // Up to 1000 polls 20 ms apart, about 20 seconds; a missing or still empty file reads as 0 and
    // is tried again.
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      std::ifstream in(port_file_);
      if (!(in >> port_)) port_ = 0;
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~OcspResponder() {
    // After a failed fork pid_ is -1, and kill(-1) would signal every process the user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Reaps the child, so it has ended before the destructor returns.
      waitpid(pid_, nullptr, 0);
    }
  }
  OcspResponder(const OcspResponder &) = delete;
  OcspResponder &operator=(const OcspResponder &) = delete;

  int port() const { return port_; }
  std::string Url(const char *scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/ocsp";
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string port_file_;
};

}  // namespace krynt::test
