// `krynt verify` says why a CRL fetch failed, in words, in both modes: the
// distribution points of an openssl-made PKI (make_live_pki.sh) name the
// tests' own HTTP server, which answers 404 or stays silent, or a port of
// 127.0.0.1 that refuses connections.
#include <gtest/gtest.h>

#include <string>

#include "fetch/peers.h"
#include "support/test_support.h"
#include "tools/tool_support.h"

namespace krynt::test {
namespace {

// The live PKI in `dir`, its distribution points and OCSP locations naming
// 127.0.0.1:`port`.
bool MakePki(const TempDir &dir, uint16_t port) {
  return krynt::test::Run("sh '" + std::string(KRYNT_TEST_DATA) + "/../verify/make_live_pki.sh' '" + dir.path() +
                          "' " + std::to_string(port)) == 0;
}

TEST(FetchFailureLines, SaidInWordsInBothModes) {
  TempDir dir;
  TestHttpServer server;
  ASSERT_NE(server.port(), 0);
  ASSERT_TRUE(MakePki(dir, server.port()));
  const std::string leaf_crl = "http://127.0.0.1:" + std::to_string(server.port()) + "/inter.crl";
  const std::string positional = "verify --no-ocsp good.der inter.der root.der";
  const std::string path = "verify --trusted root.pem --untrusted inter.pem --no-ocsp --revocation leaf good.pem";
  struct Case {
    const char *name;
    Behaviour behaviour;
    std::string args;
    std::string said;
  } cases[] = {
      {"404, positional form", Behaviour::kNotFound, positional, "HTTP 404"},
      {"404, path mode", Behaviour::kNotFound, path, "HTTP 404"},
      {"a silent server, path mode", Behaviour::kSilent, path + " --timeout 1", "timed out after "},
      {"a silent server, positional form", Behaviour::kSilent, positional + " --timeout 1", "timed out after "},
  };
  // A silent server's time is said as measured ("timed out after 1 s", or
  // 2 s on a busy machine): only the words are compared.
  for (const Case &c : cases) {
    server.Set(c.behaviour);
    std::string out, err;
    EXPECT_EQ(RunTool(dir.path(), c.args, &out, &err), 1) << c.name << "\n" << out;
    EXPECT_NE(err.find("krynt verify: cannot fetch " + leaf_crl + ": " + c.said), std::string::npos)
        << c.name << "\n" << err;
  }
  // The --json documents list them too.
  server.Set(Behaviour::kNotFound);
  for (const std::string &args : {positional, path}) {
    std::string out, err;
    EXPECT_EQ(RunTool(dir.path(), args + " --json", &out, &err), 1) << out;
    EXPECT_EQ(JsonEval(out, "[(f['url'], f['what'], f['http_status']) for f in d['fetch_failures']][0]"),
              "('" + leaf_crl + "', 'HTTP 404', 404)")
        << out;
  }
  std::string out, err;
  EXPECT_EQ(RunTool(dir.path(), "verify --timeout x good.der", &out, &err), 2) << "a refused --timeout value";
}

TEST(FetchFailureLines, RefusedConnectionAndQuietSuccess) {
  TempDir dir;
  RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  ASSERT_TRUE(MakePki(dir, refusing.port()));
  const std::string leaf_crl = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/inter.crl";
  for (const std::string args : {"verify --no-ocsp good.der inter.der root.der",
                                 "verify --trusted root.pem --untrusted inter.pem --no-ocsp good.pem"}) {
    std::string out, err;
    EXPECT_EQ(RunTool(dir.path(), args, &out, &err), 1) << out;
    EXPECT_NE(err.find("krynt verify: cannot fetch " + leaf_crl + ": connection refused"), std::string::npos) << err;
  }
  // CRLs served: nothing is said.
  TempDir served;
  ASSERT_EQ(krynt::test::Run("mkdir -p '" + served.path() + "/www'"), 0);
  PythonHttpServer http;
  ASSERT_TRUE(http.Start(served.path() + "/www", served.path() + "/http.log"));
  ASSERT_TRUE(MakePki(served, http.port()));
  std::string out, err;
  EXPECT_EQ(RunTool(served.path(), "verify --trusted root.pem --untrusted inter.pem --no-ocsp good.pem", &out, &err), 0)
      << out;
  EXPECT_EQ(err.find("cannot fetch"), std::string::npos) << err;
}

// OCSP exchanges are said too, in the same words, as "cannot ask the OCSP
// responder": the leaves' OCSP location names the same server or port.
TEST(FetchFailureLines, OcspExchangesSaidInWords) {
  TempDir dir;
  TestHttpServer server;
  RefusingPort refusing;
  ASSERT_NE(server.port(), 0);
  ASSERT_NE(refusing.port(), 0);
  ASSERT_TRUE(MakePki(dir, server.port()));
  TempDir refused_dir;
  ASSERT_TRUE(MakePki(refused_dir, refusing.port()));
  const std::string positional = "verify good.der inter.der root.der";
  const std::string path = "verify --trusted root.pem --untrusted inter.pem --revocation leaf good.pem";
  struct Case {
    const char *name;
    const TempDir *where;
    uint16_t port;
    std::string args;
    std::string said;
  } cases[] = {
      {"404, positional form", &dir, server.port(), positional, "HTTP 404"},
      {"404, path mode", &dir, server.port(), path, "HTTP 404"},
      {"refused, positional form", &refused_dir, refusing.port(), positional, "connection refused"},
      {"refused, path mode", &refused_dir, refusing.port(), path, "connection refused"},
  };
  server.Set(Behaviour::kNotFound);
  for (const Case &c : cases) {
    const std::string ocsp = "http://127.0.0.1:" + std::to_string(c.port) + "/ocsp";
    std::string out, err;
    EXPECT_EQ(RunTool(c.where->path(), c.args, &out, &err), 1) << c.name << "\n" << out;
    EXPECT_NE(err.find("krynt verify: cannot ask the OCSP responder " + ocsp + ": " + c.said), std::string::npos)
        << c.name << "\n" << err;
    // The CRL fetches of the same run keep their own lines.
    EXPECT_NE(err.find("krynt verify: cannot fetch http://127.0.0.1:" + std::to_string(c.port) + "/inter.crl: " +
                       c.said),
              std::string::npos)
        << c.name << "\n" << err;
  }
  // The --json document marks the exchange.
  std::string out, err;
  EXPECT_EQ(RunTool(dir.path(), path + " --json", &out, &err), 1) << out;
  EXPECT_EQ(JsonEval(out, "[(f['what'], f['http_status']) for f in d['fetch_failures'] if f.get('kind') == 'ocsp'][0]"),
            "('HTTP 404', 404)")
      << out;
}

}  // namespace
}  // namespace krynt::test
