#include "core/fetch/ldap_fetch.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "core/fetch/crl_list.h"
#include "core/fetch/ldap_client.h"
#include "core/fetch/limits.h"
#include "core/fetch/progress.h"
#include "core/fetch/revocation_limits.h"
#include "core/fetch/sigpipe.h"
#include "core/fetch/url.h"
#include "core/frame/trace.h"
#include "krynt_errors.h"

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
  explicit LdapFetch(const krynt::fetch::LdapClient &client) : c(client) {}
  const krynt::fetch::LdapClient &c;
  LDAPURLDesc *url = nullptr;
  LDAP *ld = nullptr;
  LDAPMessage *result = nullptr;
  crl_List *list = nullptr;
  ~LdapFetch() {
    krynt::fetch::FreeCRLList(list);
    if (result != nullptr) c.msgfree(result);
    if (ld != nullptr) c.unbind_ext_s(ld, nullptr, nullptr);
    if (url != nullptr) c.free_urldesc(url);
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
bool Configure(const krynt::fetch::LdapClient &c, LDAP *ld, const KRYNT_FETCH_LIMITS &limits) {
  int version = LDAP_VERSION3;
  timeval connect = ToTimeval(limits.connectTimeoutMs);
  timeval reply = ToTimeval(limits.receiveTimeoutMs);
  if (c.set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_OPT_SUCCESS ||
      c.set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_OPT_SUCCESS ||
      c.set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &connect) != LDAP_OPT_SUCCESS ||
      c.set_option(ld, LDAP_OPT_TIMEOUT, &reply) != LDAP_OPT_SUCCESS)
    return false;
  Sockbuf *sb = nullptr;
  if (c.get_option(ld, LDAP_OPT_SOCKBUF, &sb) != LDAP_OPT_SUCCESS || sb == nullptr) return false;
  ber_len_t max_incoming = limits.maxResponseBytes;
  return c.sockbuf_ctrl(sb, LBER_SB_OPT_SET_MAX_INCOMING, &max_incoming) == 1;
}

// The end of one fetch's exchanges.
class Deadline {
 public:
  explicit Deadline(uint32_t ms) : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
  // The time left (at least 1 ms while some is), 0 once it has passed.
  timeval Left() const {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
    if (ms <= 0) return timeval{0, 0};
    return ToTimeval(static_cast<uint32_t>(std::min<long long>(ms, UINT32_MAX)));
  }

 private:
  std::chrono::steady_clock::time_point end_;
};

// Waits for the answer to `msgid` until the deadline; its result code.
int AwaitResult(const krynt::fetch::LdapClient &c, LDAP *ld, int msgid, const Deadline &deadline) {
  timeval left = deadline.Left();
  if (left.tv_sec == 0 && left.tv_usec == 0) return LDAP_TIMEOUT;
  LDAPMessage *msg = nullptr;
  const int got = c.result(ld, msgid, LDAP_MSG_ALL, &left, &msg);
  if (got <= 0 || msg == nullptr) {
    if (msg != nullptr) c.msgfree(msg);
    return got == 0 ? LDAP_TIMEOUT : LDAP_SERVER_DOWN;
  }
  int code = LDAP_OTHER;
  if (c.parse_result(ld, msg, &code, nullptr, nullptr, nullptr, nullptr, 1) != LDAP_SUCCESS) return LDAP_OTHER;
  return code;
}

// The next message the client library reads may be at most `budget` bytes.
bool LimitNextMessage(const krynt::fetch::LdapClient &c, LDAP *ld, uint64_t budget) {
  Sockbuf *sb = nullptr;
  if (c.get_option(ld, LDAP_OPT_SOCKBUF, &sb) != LDAP_OPT_SUCCESS || sb == nullptr) return false;
  ber_len_t max_incoming = static_cast<ber_len_t>(budget != 0 ? budget : 1);
  return c.sockbuf_ctrl(sb, LBER_SB_OPT_SET_MAX_INCOMING, &max_incoming) == 1;
}

// What one search has taken so far.
struct Collected {
  crl_List *list;
  uint64_t budget;    // bytes of the size cap not yet used
  uint32_t max_crls;  // distinct CRLs allowed
  uint32_t crls = 0;
  CRL_NODE *tail = nullptr;
};

// Takes the CRL values of one entry: each distinct value once, at most
// `max_crls` of them, every value counted against the budget. 0,
// KRYN_E_TOO_MANY_CRLS or KRYN_LDAP_FETCH_FAILED.
int32_t TakeEntry(const krynt::fetch::LdapClient &c, LDAP *ld, LDAPMessage *msg, Collected *got) {
  BerElement *cursor = nullptr;
  int32_t rc = 0;
  for (char *attr = c.first_attribute(ld, msg, &cursor); attr != nullptr && rc == 0;
       attr = c.next_attribute(ld, msg, cursor)) {
    berval **values = c.get_values_len(ld, msg, attr);
    // An attribute without values, or with an empty first one, gives nothing.
    if (values != nullptr && values[0] != nullptr && values[0]->bv_len != 0) {
      for (std::size_t i = 0; values[i] != nullptr && rc == 0; ++i) {
        const berval &v = *values[i];
        if (v.bv_len > got->budget) {
          KTRACE("ERROR: the LDAP answer exceeds the size limit\n");
          rc = KRYN_LDAP_FETCH_FAILED;
          break;
        }
        got->budget -= v.bv_len;
        bool seen = false;
        for (const CRL_NODE *n = got->list->crls; n != nullptr && !seen; n = n->next)
          seen = n->crlLen == v.bv_len && std::memcmp(n->crl, v.bv_val, v.bv_len) == 0;
        if (seen) continue;  // a copy of a CRL already taken
        if (got->crls == got->max_crls) {
          KTRACE("ERROR: the directory entry holds more than %u CRLs\n", got->max_crls);
          rc = KRYN_E_TOO_MANY_CRLS;
          break;
        }
        ++got->crls;
        if (krynt::fetch::AppendCRLCopy(got->list, &got->tail, reinterpret_cast<const unsigned char *>(v.bv_val),
                                        v.bv_len) != 0)
          rc = KRYN_LDAP_FETCH_FAILED;
      }
    }
    if (values != nullptr) c.value_free_len(values);
    c.memfree(attr);
  }
  if (cursor != nullptr) c.ber_free(cursor, 0);
  return rc;
}

int32_t Fetch(const krynt::fetch::LdapClient &c, const char *url_text, crl_List **entry) {
  // The client library writes with write(2); a server that resets the
  // connection would otherwise raise SIGPIPE. Declared first, so it covers
  // the unbind in f's destructor too.
  krynt::fetch::ScopedSigpipeBlock no_sigpipe;
  LdapFetch f(c);
  if (!IsVisibleASCII(url_text)) {
    KTRACE("ERROR: LDAP URL refused\n");
    return KRYN_LDAP_FETCH_FAILED;
  }
  // Only a network server named by the URL itself: no local socket
  // ("ldapi"), no connectionless form, no host left to the configuration.
  if (c.url_parse(url_text, &f.url) != LDAP_URL_SUCCESS || f.url->lud_scheme == nullptr ||
      (std::strcmp(f.url->lud_scheme, "ldap") != 0 && std::strcmp(f.url->lud_scheme, "ldaps") != 0) ||
      f.url->lud_host == nullptr || f.url->lud_host[0] == 0) {
    KTRACE("ERROR: LDAP URL refused\n");
    return KRYN_LDAP_FETCH_FAILED;
  }
  const KRYNT_FETCH_LIMITS limits = krynt::fetch::CurrentLimits();
  const std::string server = ServerURI(f.url);
  int rc = c.initialize(&f.ld, server.c_str());
  if (rc != LDAP_SUCCESS || f.ld == nullptr || !Configure(c, f.ld, limits)) {
    KTRACE("ERROR: LDAP connection set-up failed %d\n", rc);
    return KRYN_LDAP_FETCH_FAILED;
  }
  // One deadline for the bind and the whole search, never past the
  // verification's.
  const Deadline deadline(krynt::fetch::BoundedByDeadline(limits.totalTimeoutMs));
  berval anonymous{0, nullptr};
  int msgid = -1;
  rc = c.sasl_bind(f.ld, nullptr, LDAP_SASL_SIMPLE, &anonymous, nullptr, nullptr, &msgid);
  if (rc == LDAP_SUCCESS) rc = AwaitResult(c, f.ld, msgid, deadline);
  if (rc != LDAP_SUCCESS) {
    KTRACE("ERROR: LDAP bind failed %d\n", rc);
    return KRYN_LDAP_FETCH_FAILED;
  }
  timeval total = deadline.Left();
  rc = c.search_ext(f.ld, f.url->lud_dn != nullptr ? f.url->lud_dn : "", LDAP_SCOPE_BASE, "(objectclass=*)",
                       const_cast<char **>(kAttributes), 0, nullptr, nullptr, &total, LDAP_NO_LIMIT, &msgid);
  if (rc != LDAP_SUCCESS) {
    KTRACE("ERROR: LDAP search failed %d\n", rc);
    return KRYN_LDAP_FETCH_FAILED;
  }

  f.list = krynt::fetch::NewCRLList();
  if (f.list == nullptr) return KRYN_LDAP_FETCH_FAILED;
  const uint32_t max_crls = krynt::fetch::CurrentRevocationLimits().maxCRLsPerEntry;
  // The size cap bounds the whole answer: every message of the search is
  // counted, and the client library may read each next one only as large
  // as what is left.
  Collected got{f.list, limits.maxResponseBytes, max_crls};
  bool entry_seen = false;
  for (;;) {
    timeval left = deadline.Left();
    if (left.tv_sec == 0 && left.tv_usec == 0) {
      KTRACE("ERROR: LDAP search failed %d\n", LDAP_TIMEOUT);
      return KRYN_LDAP_FETCH_FAILED;
    }
    if (!LimitNextMessage(c, f.ld, got.budget)) return KRYN_LDAP_FETCH_FAILED;
    LDAPMessage *msg = nullptr;
    rc = c.result(f.ld, msgid, LDAP_MSG_ONE, &left, &msg);
    if (rc <= 0 || msg == nullptr) {
      if (msg != nullptr) c.msgfree(msg);
      KTRACE("ERROR: LDAP search failed %d\n", rc == 0 ? LDAP_TIMEOUT : rc);
      return KRYN_LDAP_FETCH_FAILED;
    }
    if (rc == LDAP_RES_SEARCH_RESULT) {
      int code = LDAP_OTHER;
      c.parse_result(f.ld, msg, &code, nullptr, nullptr, nullptr, nullptr, 1);
      if (code != LDAP_SUCCESS) {
        KTRACE("ERROR: LDAP search failed %d\n", code);
        return KRYN_LDAP_FETCH_FAILED;
      }
      break;
    }
    // A base search gives one entry; a second one, a reference or anything
    // else is a server that does not answer the question asked.
    if (rc != LDAP_RES_SEARCH_ENTRY || entry_seen) {
      c.msgfree(msg);
      KTRACE("ERROR: LDAP search failed %d\n", LDAP_PROTOCOL_ERROR);
      return KRYN_LDAP_FETCH_FAILED;
    }
    entry_seen = true;
    const int32_t taken = TakeEntry(c, f.ld, msg, &got);
    c.msgfree(msg);
    if (taken != 0) return taken;
  }
  if (f.list->crls == nullptr) {
    KTRACE("ERROR: no CRL attribute value\n");
    return KRYN_LDAP_FETCH_FAILED;
  }
  *entry = f.list;
  f.list = nullptr;
  return 0;
}

}  // namespace

int32_t readCRLWithLDAP(const char *url, crl_List **entry) {
  return readCRLWithLDAPClient(krynt::fetch::SystemLdapClient(), url, entry);
}

int32_t readCRLWithLDAPClient(const krynt::fetch::LdapClient *client, const char *url, crl_List **entry) {
  if (url == nullptr || entry == nullptr) return -1;
  *entry = nullptr;
  // The client library hands the answer over whole: the progress is its
  // start and its end.
  krynt::fetch::Progress progress(url);
  int32_t rc;
  try {
    if (client == nullptr) {
      KTRACE("ERROR: LDAP URLs cannot be fetched: the LDAP client library is not loaded\n");
      rc = KRYN_E_LDAP_UNAVAILABLE;
    } else {
      rc = Fetch(*client, url, entry);
    }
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
