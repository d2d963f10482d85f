// The LDAP client library is loaded on first use: a name that cannot be
// loaded or a library without the entry points is refused without a crash,
// and a fetch without the library is its own failure.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "core/fetch/ldap_client.h"
#include "core/fetch/ldap_fetch.h"
#include "fetch/fetch_support.h"
#include "krynt_errors.h"
#include "krynt_fetch.h"

namespace krynt::test {
namespace {

using krynt::fetch::LberLibraryName;
using krynt::fetch::LdapLibraryName;
using krynt::fetch::LoadLdapClient;

bool AnyLineHas(const TraceRecorder &trace, const std::string &part) {
  for (const std::string &l : trace.Snapshot())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

TEST(LdapClient, LoadsOnlyWhatHoldsEveryEntryPoint) {
  struct Case {
    const char *what;
    std::string ldap, lber;
    bool loads;
    const char *traced;  // part of the line that says why, when refused
  };
  const std::vector<Case> cases = {
      {"the build's libraries", LdapLibraryName(), LberLibraryName(), true, nullptr},
      {"no such client library", "libkrynt-test-no-ldap.so.0", LberLibraryName(), false, "libkrynt-test-no-ldap.so.0"},
      {"no such BER library", LdapLibraryName(), "libkrynt-test-no-lber.so.0", false, "libkrynt-test-no-lber.so.0"},
      // A library that loads but is not an LDAP client.
      {"the C library in its place", "libc.so.6", LberLibraryName(), false, "lacks ldap_url_parse"},
      {"the C library as the BER library", LdapLibraryName(), "libc.so.6", false, "lacks ber_free"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TraceRecorder trace;
    const auto client = LoadLdapClient(c.ldap.c_str(), c.lber.c_str());
    EXPECT_EQ(client != nullptr, c.loads);
    if (c.traced != nullptr) EXPECT_TRUE(AnyLineHas(trace, c.traced));
  }
  EXPECT_EQ(LoadLdapClient(nullptr, LberLibraryName()), nullptr);
}

TEST(LdapClient, TheSystemClientIsLoadedOnceAndIsTheBuildsLibrary) {
  const krynt::fetch::LdapClient *first = krynt::fetch::SystemLdapClient();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(krynt::fetch::SystemLdapClient(), first);
  // The entry point resolved is the one of the library the build names.
  void *handle = dlopen(LdapLibraryName(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr) << "the client library is not mapped after loading";
  EXPECT_EQ(dlsym(handle, "ldap_initialize"), reinterpret_cast<void *>(first->initialize));
  dlclose(handle);
}

struct DoneRecorder {
  std::vector<int32_t> results;
  static void Callback(void *context, const char *, uint64_t, uint64_t, uint32_t state, int32_t result) {
    if (state == KRYN_FETCH_DONE) static_cast<DoneRecorder *>(context)->results.push_back(result);
  }
};

TEST(LdapClient, AFetchWithoutTheLibraryIsItsOwnFailure) {
  TraceRecorder trace;
  DoneRecorder done;
  ASSERT_EQ(KRYNT_SetFetchProgress(DoneRecorder::Callback, &done), 0);
  ListHolder got;
  const int32_t rc = readCRLWithLDAPClient(nullptr, "ldap://127.0.0.1:1/cn=CA1,o=test", &got.list);
  KRYNT_SetFetchProgress(nullptr, nullptr);
  EXPECT_EQ(rc, KRYN_E_LDAP_UNAVAILABLE);
  EXPECT_EQ(got.list, nullptr);
  EXPECT_EQ(done.results, std::vector<int32_t>{KRYN_E_LDAP_UNAVAILABLE});
  EXPECT_TRUE(AnyLineHas(trace, "the LDAP client library is not loaded"));
  EXPECT_STREQ(KRYNT_ErrorName(KRYN_E_LDAP_UNAVAILABLE), "KRYN_E_LDAP_UNAVAILABLE");
}

}  // namespace
}  // namespace krynt::test
