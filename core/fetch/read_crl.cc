/*
 * Turns one distribution-point name into a fetched list of CRLs. readCRL checks its arguments and
 * picks the route from the name's tag and, for a URI, from its leading letters. A directory name
 * goes on to readCRLX500, which either builds an LDAP URL for the configured server or hands the
 * name to the application's registered reader. A new list reaches the caller only through *entry,
 * which is nulled before a fetch is tried.
 */
#include "core/fetch/read_crl.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/fetch/crl_list.h"
#include "core/fetch/dn_convert.h"
#include "core/fetch/http_fetch.h"
#include "core/fetch/ldap_fetch.h"
#include "core/frame/trace.h"
#include "core/text/unicode.h"
#include "krynt_errors.h"

namespace {

// `prefix` must be in lower case, since only `text` is folded. A text shorter than the prefix
// stops at its own terminator, which differs from the prefix's character there.
bool StartsWithNoCase(const char *text, const char *prefix) {
  for (; *prefix != 0; ++text, ++prefix) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *prefix) return false;
  }
  return true;
}

// Converts `name` and reads it from `server`; the code of readCRLWithLDAP, or
// a conversion failure.
int32_t TryDirectoryServer(const char *server, const unicode *name, crl_List **entry) {
  std::string dn;
  if (const int32_t rc = convertX509NameToLDAP(name, &dn); rc != 0) return rc;
  std::string url;
  if (!BuildLDAPURL(server, dn, &url)) {
    KTRACE("ERROR: directory server %s refused\n", server);
    return KRYN_E_BAD_PARAMETER;
  }
  KTRACE("  Calling readCRLWithLDAP using converted URL %s\n", url.c_str());
  const int32_t rc = readCRLWithLDAP(url.c_str(), entry);
  KTRACE("  readCRLWithLDAP returned %d\n", rc);
  return rc;
}

int32_t ReadWithServer(const char *server, const unicode *name, crl_List **entry) {
  KTRACE_U("  Enhanced readCRLX500: %s\n", name);
  const int32_t first = TryDirectoryServer(server, name, entry);
  // Without memory or LDAP support a second attempt would fare no better, so these codes end the
  // search.
  if (first == 0 || first == KRYN_E_NO_MEMORY || first == KRYN_E_LDAP_UNAVAILABLE) return first;
  // reverseX509Name works in place and `name` is const, hence the copy; the + 1 takes the
  // terminator along.
  std::vector<unicode> reversed(name, name + SEC_unilen(name) + 1);
  if (reverseX509Name(reversed.data()) != 0) return first;
  const int32_t second = TryDirectoryServer(server, reversed.data(), entry);
  // When both orders fail, the code for the name as given is the one reported.
  return second == 0 ? 0 : first;
}

}  // namespace

int32_t readCRLX500(const unicode *name, crl_List **entry, const KRYNT_ENHANCED_VERIFY_OPTIONS *options) {
  if (entry == nullptr || name == nullptr) return KRYN_E_BAD_PARAMETER;
  *entry = nullptr;
  KTRACE("--- Entering readCRLX500\n");
  int32_t rc;
  // An empty server string counts as no server, so the registered reader is used.
  if (options != nullptr && options->ldapServer != nullptr && options->ldapServer[0] != 0) {
    try {
      rc = ReadWithServer(options->ldapServer, name, entry);
    } catch (const std::bad_alloc &) {
      rc = KRYN_E_NO_MEMORY;
    }
  } else if (KRYNT_ReadCRLCallback reader = krynt::CurrentReadCRLCallback(); reader == nullptr) {
    KTRACE("  readCRLX500 is not supported in this configuration.\n");
    rc = KRYN_E_NOT_SUPPORTED;
  } else {
    // The reader's prototype takes a modifiable record; the library never
    // expects it to change one.
    crl_List *list = nullptr;
    rc = reader(name, &list, const_cast<KRYNT_ENHANCED_VERIFY_OPTIONS *>(options), -1, 0);
    // After a failure whatever the reader left in `list` is not taken: it
    // may be the reader's own.
    if (rc == 0 && (list == nullptr || list->crls == nullptr)) {
      KTRACE("ERROR: the directory reader returned no CRL\n");
      // The reader reported success, so what it returned is the library's to free, even without a
      // CRL in it.
      krynt::fetch::FreeCRLList(list);
      rc = KRYN_E_NOT_PRESENT;
    } else if (rc == 0) {
      *entry = list;
    }
  }
  KTRACE("--- Exiting readCRLX500 with ccode = %d\n", rc);
  return rc;
}

int32_t readCRL(uint8_t nameType, const char *uri, const unicode *name, crl_List **entry,
                const KRYNT_ENHANCED_VERIFY_OPTIONS *options) {
  KTRACE("--- Entering readCRL\n");
  int32_t rc = KRYN_E_NOT_SUPPORTED;
  if (entry != nullptr) *entry = nullptr;
  if (entry == nullptr) {
    rc = KRYN_E_BAD_PARAMETER;
  } else if (name != nullptr && SEC_unilen(name) > KRYN_CRL_NAME_MAX) {
    KTRACE("ERROR: distribution-point name longer than %d units\n", KRYN_CRL_NAME_MAX);
    rc = KRYN_E_BAD_PARAMETER;
  } else if (nameType == KRYN_NAME_DIRECTORY) {
    rc = name != nullptr ? readCRLX500(name, entry, options) : KRYN_E_BAD_PARAMETER;
  } else if (nameType == KRYN_NAME_URI) {
    if (uri == nullptr) {
      rc = KRYN_E_BAD_PARAMETER;
    } else if (std::strlen(uri) > KRYN_CRL_NAME_MAX) {
      KTRACE("ERROR: distribution-point name longer than %d units\n", KRYN_CRL_NAME_MAX);
      rc = KRYN_E_BAD_PARAMETER;
    } else if (StartsWithNoCase(uri, "ldap")) {
      // Only the leading letters are compared, so "ldaps:" comes here too, and "https:" goes to
      // the HTTP branch.
      rc = readCRLWithLDAP(uri, entry);
    } else if (StartsWithNoCase(uri, "http")) {
      rc = readCRLWithHTTP(uri, entry);
    }
  }
  KTRACE("--- Exiting readCRL with ccode = %d\n", rc);
  return rc;
}
