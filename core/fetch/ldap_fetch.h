// CRL retrieval with an anonymous LDAP version 3 base-object search.
#pragma once

#include <cstdint>

#include "krynt_crlcache.h"

namespace krynt::fetch {
struct LdapClient;
}

// The LDAP result code for a missing attribute, returned for every failure of
// the LDAP path but one: a client library that cannot be loaded gives
// KRYN_E_LDAP_UNAVAILABLE.
inline constexpr int32_t KRYN_LDAP_FETCH_FAILED = 16;

// Reads the values of "certificateRevocationList;binary" and
// "authorityRevocationList;binary" of the entry that the LDAP URL `url` names
// (its DN; attributes, scope and filter of the URL are not used) from the
// URL's host. Each distinct value becomes one node of a new crl_List in
// *entry, in the order the server returns them (a copy of a value already
// taken is dropped). The bind and the search together end by the total time
// limit (and the verification's deadline); the size limit holds for all
// messages of the answer together. Returns 0, -1 for a null argument,
// KRYN_E_TOO_MANY_CRLS for more distinct values than the revocation limits'
// maxCRLsPerEntry, or 16 for every other failure: a URL holding anything but
// visible ASCII, of a scheme other than ldap or ldaps, or naming no host, a
// server that cannot be reached, stays silent past the time limits, sends
// more than the size limit or more than one entry, an entry that does not
// exist or has neither attribute, or memory running out; and
// KRYN_E_LDAP_UNAVAILABLE when the LDAP client library, loaded on the first
// call, cannot be loaded.
int32_t readCRLWithLDAP(const char *url, crl_List **entry);

// The same through `client` (null: the client library could not be loaded,
// KRYN_E_LDAP_UNAVAILABLE with the progress reported as for any failure).
int32_t readCRLWithLDAPClient(const krynt::fetch::LdapClient *client, const char *url, crl_List **entry);
