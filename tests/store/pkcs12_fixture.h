// Shared set-up of the PKCS#12 and key-cache tests: a root, an intermediate
// and an end-entity certificate with their keys, made once by the openssl
// command line; every test wraps the keys under its own storage key.
// Header only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/keys/certificate.h"
#include "core/store/dpem.h"
#include "keys/keys_fixture.h"
#include "krynt_cache.h"
#include "store/store_fixture.h"

namespace krynt::test::store {

struct Party {
  Bytes certificate;  // DER
  Bytes p8;           // clear PKCS#8 PrivateKeyInfo, DER
  std::string pem;    // certificate file (PEM)
  std::string key;    // key file (PEM)
};

struct Hierarchy {
  Party root, inter, ee;
  std::string dir;
};

inline Hierarchy &SharedHierarchy() {
  static TempDir dir;
  static Hierarchy h = [] {
    Hierarchy out;
    out.dir = dir.path();
    const std::string d = dir.path();
    const std::string script =
        "set -e; cd '" + d + "'; "
        "printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=keyCertSign,cRLSign\\n"
        "subjectKeyIdentifier=hash\\n' > ca.ext; "
        "printf 'basicConstraints=CA:FALSE\\nkeyUsage=digitalSignature\\n' > ee.ext; "
        "openssl req -x509 -newkey rsa:1024 -nodes -keyout root.key -out root.pem -subj '/CN=PFX Test Root' "
        "-days 30 -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign; "
        "openssl req -newkey rsa:1024 -nodes -keyout inter.key -out inter.csr -subj '/CN=PFX Test Intermediate'; "
        "openssl x509 -req -in inter.csr -CA root.pem -CAkey root.key -set_serial 2 -days 30 -extfile ca.ext "
        "-out inter.pem; "
        "openssl req -newkey rsa:1024 -nodes -keyout ee.key -out ee.csr -subj '/CN=PFX Test User/O=Krynt'; "
        "openssl x509 -req -in ee.csr -CA inter.pem -CAkey inter.key -set_serial 3 -days 30 -extfile ee.ext "
        "-out ee.pem; "
        "for p in root inter ee; do openssl x509 -in $p.pem -outform DER -out $p.der; "
        "openssl pkcs8 -topk8 -nocrypt -in $p.key -outform DER -out $p.p8; done";
    std::string log;
    if (Run("(" + script + ") 2>&1", &log) != 0) ADD_FAILURE() << log;
    for (auto [party, name] : {std::pair{&out.root, "root"}, {&out.inter, "inter"}, {&out.ee, "ee"}}) {
      party->certificate = ReadFile(d + "/" + name + ".der");
      party->p8 = ReadFile(d + "/" + name + ".p8");
      party->pem = d + "/" + name + ".pem";
      party->key = d + "/" + name + ".key";
    }
    return out;
  }();
  return h;
}

class Pkcs12Test : public KeysTest {
 protected:
  const Hierarchy &H() { return SharedHierarchy(); }

  // The key of a party wrapped under this test's storage key.
  Bytes Wrapped(const Party &p) {
    CERTIFICATE c;
    unsigned char *out = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(c.ConvertKeyFormat(KRYN_RAW_PRIVATE_KEY_INFO, KRYN_WRAPPED_PRIVATE_KEY, p.p8.data(),
                                 static_cast<uint32_t>(p.p8.size()), &out, &n),
              0);
    return Span(out, n);
  }

  // A private key object in the fixture's context.
  VEXA_HANDLE Key(const Party &p) { return InjectKey(p.p8); }

  static void Add(DPEM &pem, uint32_t type, const Bytes &b) {
    ASSERT_EQ(pem.encodeAndAdd(type, b.data(), static_cast<uint32_t>(b.size())), 0);
  }

  // A cache file holding the end entity's key, its certificate, the
  // intermediate and the root as trusted certificate.
  std::string CacheFile(const std::string &name) {
    DPEM pem;
    Add(pem, KRYN_PEM_WRAPPED_KEY, Wrapped(H().ee));
    Add(pem, KRYN_PEM_CERTIFICATE, H().inter.certificate);
    Add(pem, KRYN_PEM_CERTIFICATE, H().ee.certificate);
    Add(pem, KRYN_PEM_TRUSTED_CERTIFICATE, H().root.certificate);
    const std::string path = dir_.File(name);
    EXPECT_EQ(pem.write(KRYN_PEM_PLAIN_NAME | 0x8, nullptr, path.c_str()), 0);
    return path;
  }
};

}  // namespace krynt::test::store
