// Fetching the CRLs of one distribution-point name: an LDAP or HTTP(S) URI,
// or a directory name read through the configured directory server or the
// application's directory reader. The result is a new, unlinked crl_List
// holding the raw DER of one or more CRLs (see inc/krynt_crlcache.h); decoding,
// verification and admission to a cache are the cache's work.
#pragma once

#include <cstdint>

#include "krynt_crlcache.h"
#include "krynt_verify.h"

// GeneralName tags of the two name forms fetched.
inline constexpr uint8_t KRYN_NAME_DIRECTORY = 4;
inline constexpr uint8_t KRYN_NAME_URI = 6;

// Fetches for one distribution-point name. `nameType` is the name's
// GeneralName tag; `uri` the URI (tag 6) as 8-bit text; `name` the name as
// unicode text (tag 4: the typed-name text of the directory name). On success
// *entry holds the new list; on failure it is null.
// Returns 0; KRYN_E_NOT_SUPPORTED (-1222) for another name form or scheme, or
// a directory name with neither a directory server nor a reader; 
// KRYN_E_BAD_PARAMETER (-1214) for a missing argument or a name longer than
// KRYN_CRL_NAME_MAX units (such a name is never cut: its CRL could not be
// told apart from another's); otherwise the code of the method used (every
// such code is a failed fetch).
int32_t readCRL(uint8_t nameType, const char *uri, const unicode *name, crl_List **entry,
                const KRYNT_ENHANCED_VERIFY_OPTIONS *options);

// A directory name: through "LDAP://<ldapServer>/<DN>" when the options name
// a server (the DN as given, then reversed), else through the registered
// directory reader. Returns 0, KRYN_E_NOT_SUPPORTED, KRYN_E_NO_MEMORY,
// KRYN_E_BAD_NAME (the name does not parse), KRYN_E_BAD_PARAMETER (the
// server is not a host[:port]), the LDAP path's 16, the reader's code, or
// KRYN_E_NOT_PRESENT when the reader reports success without a list.
int32_t readCRLX500(const unicode *name, crl_List **entry, const KRYNT_ENHANCED_VERIFY_OPTIONS *options);
