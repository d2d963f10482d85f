// CRL retrieval with an anonymous LDAP version 3 base-object search.
#pragma once

#include <cstdint>

#include "krynt_crlcache.h"

// The LDAP result code for a missing attribute, returned for every failure of
// the LDAP path.
inline constexpr int32_t KRYN_LDAP_FETCH_FAILED = 16;

// Reads the values of "certificateRevocationList;binary" and
// "authorityRevocationList;binary" of the entry that the LDAP URL `url` names
// (its DN; attributes, scope and filter of the URL are not used) from the
// URL's host. Each value becomes one node of a new crl_List in *entry, in the
// order the server returns them. Returns 0, -1 for a null argument, or 16 for
// every failure: a URL holding anything but visible ASCII, of a scheme other
// than ldap or ldaps, or naming no host,
// a server that cannot be reached, stays silent past the time limits, or sends
// more than the size limit, an entry that does not exist or has neither
// attribute, or memory running out.
int32_t readCRLWithLDAP(const char *url, crl_List **entry);
