#include "core/fetch/ldap_fetch.h"

#include <ldap.h>

#include <cstring>
#include <mutex>
#include <string>

#include "core/fetch/crl_list.h"
#include "core/fetch/limits.h"
#include "core/fetch/progress.h"
#include "core/fetch/sigpipe.h"
#include "core/fetch/url.h"
#include "core/frame/trace.h"

namespace {

constexpr const char *kAttributes[] = {"certificateRevocationList;binary", "authorityRevocationList;binary",
                                       nullptr};

timeval ToTimeval(uint32_t ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return tv;
}

// Everything one fetch holds, released in one place whatever happened.
struct LdapFetch {
  LDAPURLDesc *url = nullptr;
  LDAP *ld = nullptr;
  LDAPMessage *result = nullptr;
  crl_List *list = nullptr;
  ~LdapFetch() {
    krynt::fetch::FreeCRLList(list);
    if (result != nullptr) ldap_msgfree(result);
    if (ld != nullptr) ldap_unbind_ext_s(ld, nullptr, nullptr);
    if (url != nullptr) ldap_free_urldesc(url);
  }
};

// The server's address as an LDAP URI of scheme, host and port only.
std::string ServerURI(const LDAPURLDesc *url) {
  std::string host = url->lud_host;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  std::string uri = std::string(url->lud_scheme) + "://" + host;
  if (url->lud_port != 0) uri += ":" + std::to_string(url->lud_port);
  return uri;
}

// Sets the per-connection options: version 3, no referrals followed (a
// referral must not send the library to hosts of a server's choosing), and
// the time and size limits of this fetch.
bool Configure(LDAP *ld, const KRYNT_FETCH_LIMITS &limits) {
  int version = LDAP_VERSION3;
  timeval connect = ToTimeval(limits.connectTimeoutMs);
  timeval reply = ToTimeval(limits.receiveTimeoutMs);
  if (ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_OPT_SUCCESS ||
      ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_OPT_SUCCESS ||
      ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &connect) != LDAP_OPT_SUCCESS ||
      ldap_set_option(ld, LDAP_OPT_TIMEOUT, &reply) != LDAP_OPT_SUCCESS)
    return false;
  Sockbuf *sb = nullptr;
  if (ldap_get_option(ld, LDAP_OPT_SOCKBUF, &sb) != LDAP_OPT_SUCCESS || sb == nullptr) return false;
  ber_len_t max_incoming = limits.maxResponseBytes;
  return ber_sockbuf_ctrl(sb, LBER_SB_OPT_SET_MAX_INCOMING, &max_incoming) == 1;
}

// The client library sets up its process-wide defaults lazily, on the first
// call that needs them, without a lock of its own: two first fetches on two
// threads would both write them. Reading an option once, before any
// connection, sets them up on one thread.
void InitialiseClientLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    int version = 0;
    ldap_get_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);
  });
}

int32_t Fetch(const char *url_text, crl_List **entry) {
  InitialiseClientLibraryOnce();
  // The client library writes with write(2); a server that resets the
  // connection would otherwise raise SIGPIPE. Declared first, so it covers
  // the unbind in f's destructor too.
  krynt::fetch::ScopedSigpipeBlock no_sigpipe;
  LdapFetch f;
  if (!IsVisibleASCII(url_text)) {
    KTRACE("ERROR: LDAP URL refused\n");
    return KRYN_LDAP_FETCH_FAILED;
  }
  // Only a network server named by the URL itself: no local socket
  // ("ldapi"), no connectionless form, no host left to the configuration.
  if (ldap_url_parse(url_text, &f.url) != LDAP_URL_SUCCESS || f.url->lud_scheme == nullptr ||
      (std::strcmp(f.url->lud_scheme, "ldap") != 0 && std::strcmp(f.url->lud_scheme, "ldaps") != 0) ||
      f.url->lud_host == nullptr || f.url->lud_host[0] == 0) {
    KTRACE("ERROR: LDAP URL refused\n");
    return KRYN_LDAP_FETCH_FAILED;
  }
  const KRYNT_FETCH_LIMITS limits = krynt::fetch::CurrentLimits();
  const std::string server = ServerURI(f.url);
  int rc = ldap_initialize(&f.ld, server.c_str());
  if (rc != LDAP_SUCCESS || f.ld == nullptr || !Configure(f.ld, limits)) {
    KTRACE("ERROR: LDAP connection set-up failed %d\n", rc);
    return KRYN_LDAP_FETCH_FAILED;
  }
  berval anonymous{0, nullptr};
  rc = ldap_sasl_bind_s(f.ld, nullptr, LDAP_SASL_SIMPLE, &anonymous, nullptr, nullptr, nullptr);
  if (rc != LDAP_SUCCESS) {
    KTRACE("ERROR: LDAP bind failed %d\n", rc);
    return KRYN_LDAP_FETCH_FAILED;
  }
  timeval total = ToTimeval(limits.totalTimeoutMs);
  rc = ldap_search_ext_s(f.ld, f.url->lud_dn != nullptr ? f.url->lud_dn : "", LDAP_SCOPE_BASE, "(objectclass=*)",
                         const_cast<char **>(kAttributes), 0, nullptr, nullptr, &total, LDAP_NO_LIMIT, &f.result);
  if (rc != LDAP_SUCCESS) {
    KTRACE("ERROR: LDAP search failed %d\n", rc);
    return KRYN_LDAP_FETCH_FAILED;
  }

  f.list = krynt::fetch::NewCRLList();
  if (f.list == nullptr) return KRYN_LDAP_FETCH_FAILED;
  CRL_NODE *tail = nullptr;
  LDAPMessage *first = ldap_first_entry(f.ld, f.result);
  BerElement *cursor = nullptr;
  bool failed = false;
  char *attr = first != nullptr ? ldap_first_attribute(f.ld, first, &cursor) : nullptr;
  while (attr != nullptr) {
    berval **values = ldap_get_values_len(f.ld, first, attr);
    // An attribute without values, or with an empty first one, gives nothing.
    if (values != nullptr && values[0] != nullptr && values[0]->bv_len != 0) {
      for (std::size_t i = 0; values[i] != nullptr && !failed; ++i) {
        failed = krynt::fetch::AppendCRLCopy(f.list, &tail, reinterpret_cast<const unsigned char *>(values[i]->bv_val),
                                             values[i]->bv_len) != 0;
      }
    }
    if (values != nullptr) ldap_value_free_len(values);
    ldap_memfree(attr);
    if (failed) break;
    attr = ldap_next_attribute(f.ld, first, cursor);
  }
  if (cursor != nullptr) ber_free(cursor, 0);
  if (failed || f.list->crls == nullptr) {
    KTRACE("ERROR: no CRL attribute value\n");
    return KRYN_LDAP_FETCH_FAILED;
  }
  *entry = f.list;
  f.list = nullptr;
  return 0;
}

// libldap sets up its process-wide options on first use without a lock:
// two threads making their first connections at once race on them. Any
// option query with no connection runs that set-up, here once.
void InitializeLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    int version = 0;
    ldap_get_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);
  });
}

}  // namespace

int32_t readCRLWithLDAP(const char *url, crl_List **entry) {
  if (url == nullptr || entry == nullptr) return -1;
  *entry = nullptr;
  // The client library hands the answer over whole: the progress is its
  // start and its end.
  krynt::fetch::Progress progress(url);
  int32_t rc;
  try {
    InitializeLibraryOnce();
    rc = Fetch(url, entry);
  } catch (const std::bad_alloc &) {
    rc = KRYN_LDAP_FETCH_FAILED;
  }
  if (rc == 0) {
    uint64_t bytes = 0;
    for (const CRL_NODE *n = (*entry)->crls; n != nullptr; n = n->next) bytes += n->crlLen;
    progress.Update(bytes, bytes);
  }
  progress.Done(rc);
  return rc;
}
