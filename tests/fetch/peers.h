// Real network peers for the fetch tests, all on 127.0.0.1 and free ports:
// child processes (python3's http.server, slapd) that are stopped by their
// owner's destructor and die with the test process, and a small HTTP server
// of the tests' own that can also misbehave.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace krynt::test {

// A port that was free a moment ago.
inline uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// A port of 127.0.0.1 that refuses every connection while this object
// lives: a socket is bound to it and never listens. A port that was merely
// closed may meanwhile be taken by a server of a test running beside; this
// one cannot be.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~RefusingPort() {
    if (fd_ >= 0) close(fd_);
  }
  RefusingPort(const RefusingPort &) = delete;
  RefusingPort &operator=(const RefusingPort &) = delete;
  // 0 when no port could be bound.
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A TCP socket bound to a free port of 127.0.0.1 and listening with a queue
// of `backlog`; closed at the end. A queue of 0 is full at once: further
// connection requests wait and are never completed.
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(fd_, backlog) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~LoopbackListener() {
    if (fd_ >= 0) close(fd_);
  }
  LoopbackListener(const LoopbackListener &) = delete;
  LoopbackListener &operator=(const LoopbackListener &) = delete;

  // False when the socket could not be made, bound or set listening.
  bool ok() const { return port_ != 0; }
  int fd() const { return fd_; }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

inline bool CanConnect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// A child process. It gets SIGTERM when the test process dies, so a crashed
// test leaves no server behind; Stop (and the destructor) end it and reap it.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  // Starts argv[0] (a path) with the others as arguments; stdout and stderr
  // go to `log` (a file path). Returns false when the fork fails.
  bool Start(const std::vector<std::string> &argv, const std::string &log) {
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      // slapd's memory grows with the descriptor limit.
      rlimit nofile{1024, 1024};
      setrlimit(RLIMIT_NOFILE, &nofile);
      execv(args[0], args.data());
      _exit(127);
    }
    pid_ = pid;
    return true;
  }

  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // Waits until `port` accepts connections; false when the child died first
  // or five seconds passed.
  bool WaitForPort(uint16_t port) {
    for (int i = 0; i < 250; ++i) {
      if (!Running()) return false;
      if (CanConnect(port)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Starts the server that `argv_for(port)` describes on a port that was
  // free, and waits until it listens there (*out_port). Five ports are
  // tried: another process may take one between the look-up and the
  // server's bind. False when the fork fails or no try succeeds.
  template <typename ArgvFor>
  bool StartOnFreePort(ArgvFor argv_for, const std::string &log, uint16_t *out_port) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      *out_port = FreePort();
      if (!Start(argv_for(*out_port), log)) return false;
      if (WaitForPort(*out_port)) return true;
      Stop();
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

// python3's http.server on 127.0.0.1, serving a directory.
class PythonHttpServer {
 public:
  bool Start(const std::string &dir, const std::string &log) {
    return child_.StartOnFreePort(
        [&](uint16_t port) {
          return std::vector<std::string>{"/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind",
                                          "127.0.0.1", "--directory", dir};
        },
        log, &port_);
  }
  void Stop() { child_.Stop(); }
  uint16_t port() const { return port_; }

 private:
  ChildProcess child_;
  uint16_t port_ = 0;
};

// How the tests' own HTTP server answers.
enum class Behaviour {
  kServe,          // 200 and the body, then close
  kNotFound,       // 404 with an HTML body
  kEndlessHeader,  // header lines without end
  kBareLineFeeds,  // a header block ended by "\n\n"
  kSilent,         // reads the request, never answers
  kEndlessBody,    // 200 and a body without end
  kSlow,           // 200 and the body in small pieces with pauses
  kTrickle,        // 200 and one byte now and then, without end
  kRawHead,        // the head set with SetHead, then the body, then close
};

// An HTTP server on 127.0.0.1 that answers each connection, one at a time, as
// told, counts the requests and keeps the last one.
class TestHttpServer {
 public:
  TestHttpServer() {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(listen_, 16) == 0 &&
        getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
    if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { Loop(); });
  }
  ~TestHttpServer() {
    stop_ = true;
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    thread_.join();
    close(listen_);
    close(wake_[0]);
    close(wake_[1]);
  }
  TestHttpServer(const TestHttpServer &) = delete;
  TestHttpServer &operator=(const TestHttpServer &) = delete;

  void Set(Behaviour b, Bytes body = {}, std::size_t piece = 0, int pause_ms = 0) {
    std::lock_guard<std::mutex> hold(lock_);
    behaviour_ = b;
    body_ = std::move(body);
    piece_ = piece;
    pause_ms_ = pause_ms;
  }
  // The status line and header fields kRawHead sends, blank line included.
  void SetHead(std::string head) {
    std::lock_guard<std::mutex> hold(lock_);
    head_ = std::move(head);
  }
  // With `on`, the 200 answers of kServe and kSlow carry a Content-Length.
  void AnnounceLength(bool on) { announce_length_ = on; }
  uint16_t port() const { return port_; }
  int requests() const { return requests_.load(); }
  std::string last_request() {
    std::lock_guard<std::mutex> hold(lock_);
    return last_request_;
  }

 private:
  // Waits for `fd` to be ready (or for the stop signal); false on stop.
  bool Await(int fd, short events, int timeout_ms) {
    pollfd p[2] = {{fd, events, 0}, {wake_[0], POLLIN, 0}};
    const int n = poll(p, 2, timeout_ms);
    return !stop_ && n >= 0 && (p[1].revents & POLLIN) == 0;
  }
  bool Pause(int ms) {
    pollfd p{wake_[0], POLLIN, 0};
    poll(&p, 1, ms);
    return !stop_;
  }
  bool SendText(int fd, const std::string &s) { return SendBytes(fd, s.data(), s.size()); }
  bool SendBytes(int fd, const void *data, std::size_t len) {
    const auto *p = static_cast<const char *>(data);
    while (len > 0) {
      if (!Await(fd, POLLOUT, 5000)) return false;
      const ssize_t n = send(fd, p, len, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) return false;
      p += n;
      len -= static_cast<std::size_t>(n);
    }
    return true;
  }
  // Waits until the client closes (or the server stops).
  void AwaitClose(int fd) {
    char buf[256];
    while (Await(fd, POLLIN, 10000)) {
      if (recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) return;
    }
  }

  void Answer(int fd) {
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      if (!Await(fd, POLLIN, 2000)) break;
      const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    Behaviour b;
    Bytes body;
    std::string head;
    std::size_t piece;
    int pause;
    {
      std::lock_guard<std::mutex> hold(lock_);
      last_request_ = request;
      b = behaviour_;
      body = body_;
      head = head_;
      piece = piece_ != 0 ? piece_ : 1;
      pause = pause_ms_;
    }
    ++requests_;
    const std::string ok = "HTTP/1.0 200 OK\r\nContent-Type: application/pkix-crl\r\n\r\n";
    const std::string ok_sized = announce_length_ ? "HTTP/1.0 200 OK\r\nContent-Type: application/pkix-crl\r\n"
                                                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n"
                                                  : ok;
    switch (b) {
      case Behaviour::kServe:
        if (SendText(fd, ok_sized)) SendBytes(fd, body.data(), body.size());
        break;
      case Behaviour::kRawHead:
        if (SendText(fd, head)) SendBytes(fd, body.data(), body.size());
        break;
      case Behaviour::kNotFound:
        SendText(fd,
                 "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n"
                 "<html><body><h1>404 Not Found</h1></body></html>\n");
        break;
      case Behaviour::kEndlessHeader:
        if (SendText(fd, "HTTP/1.0 200 OK\r\n"))
          while (SendText(fd, "X-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n")) {
          }
        break;
      case Behaviour::kBareLineFeeds:
        if (SendText(fd, "HTTP/1.0 200 OK\nContent-Type: application/pkix-crl\n\n"))
          SendBytes(fd, body.data(), body.size());
        break;
      case Behaviour::kSilent:
        AwaitClose(fd);
        break;
      case Behaviour::kEndlessBody: {
        const std::vector<char> zeros(65536, 0);
        if (SendText(fd, ok))
          while (SendBytes(fd, zeros.data(), zeros.size())) {
          }
        break;
      }
      case Behaviour::kSlow:
        if (SendText(fd, ok_sized))
          for (std::size_t at = 0; at < body.size(); at += piece) {
            if (!Pause(pause) || !SendBytes(fd, body.data() + at, std::min(piece, body.size() - at))) break;
          }
        break;
      case Behaviour::kTrickle:
        if (SendText(fd, ok))
          while (Pause(pause) && SendText(fd, "0")) {
          }
        break;
    }
    close(fd);
  }

  void Loop() {
    while (!stop_) {
      if (!Await(listen_, POLLIN, -1)) return;
      const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) Answer(fd);
    }
  }

  int listen_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> announce_length_{false};
  std::atomic<int> requests_{0};
  std::mutex lock_;
  Behaviour behaviour_ = Behaviour::kServe;
  Bytes body_;
  std::size_t piece_ = 0;
  int pause_ms_ = 0;
  std::string head_;
  std::string last_request_;
  std::thread thread_;
};

}  // namespace krynt::test

namespace krynt::test {

// A real OpenLDAP slapd on 127.0.0.1 serving the suffix o=test from a
// directory of its own, loaded offline from `ldif`. Anonymous read only.
class SlapdServer {
 public:
  bool Start(const std::string &dir, const std::string &ldif) {
    dir_ = dir;
    const std::string conf = dir + "/slapd.conf";
    if (Run("mkdir -p '" + dir + "/db' && cat > '" + conf + "' <<'EOF'\n"
            "include   /etc/ldap/schema/core.schema\n"
            "include   /etc/ldap/schema/cosine.schema\n"
            "pidfile   " + dir + "/slapd.pid\n"
            "argsfile  " + dir + "/slapd.args\n"
            "modulepath /usr/lib/ldap\n"
            "moduleload back_mdb\n"
            "access to * by * read\n"
            "database  mdb\n"
            "maxsize   104857600\n"
            "suffix    \"o=test\"\n"
            "rootdn    \"cn=admin,o=test\"\n"
            "directory " + dir + "/db\n"
            "EOF\n") != 0)
      return false;
    if (Run("cat > '" + dir + "/data.ldif' <<'EOF'\n" + ldif + "EOF\n") != 0) return false;
    if (Run("/usr/sbin/slapadd -q -f '" + conf + "' -b o=test -l '" + dir + "/data.ldif' >'" + dir +
            "/slapadd.log' 2>&1") != 0)
      return false;
    // -d 0 keeps slapd in the foreground, so the child is slapd itself.
    return child_.StartOnFreePort(
        [&](uint16_t port) {
          return std::vector<std::string>{"/usr/sbin/slapd", "-d", "0", "-h",
                                          "ldap://127.0.0.1:" + std::to_string(port) + "/", "-f", conf};
        },
        dir + "/slapd.log", &port_);
  }
  void Stop() { child_.Stop(); }
  uint16_t port() const { return port_; }
  std::string url(const std::string &dn) const { return "ldap://127.0.0.1:" + std::to_string(port_) + "/" + dn; }

 private:
  std::string dir_;
  ChildProcess child_;
  uint16_t port_ = 0;
};

}  // namespace krynt::test
