// Directory names of CRL distribution points as LDAP names and URLs.
//
// The input is the library's typed-name text ("CN=CRL1.OU=PKI.O=Example",
// with or without the leading dot), read with the typed-name syntax: a
// component starts at a dot followed by a known type and "=", a backslash
// makes the next unit literal, and any other dot is part of the value.
#pragma once

#include <cstdint>
#include <string>

#include "krynt_base.h"

// Writes the name as an LDAP distinguished name in UTF-8, its components in
// the order given and joined by ",": "CN=CRL1,OU=PKI,O=Example". Every value
// is escaped so that no character of it can end it or start another
// component: "," "+" "\"" "\\" "<" ">" ";" "=" get a backslash, as do a
// leading blank or "#" and a trailing blank, and control characters are
// written as a backslash and two hex digits. Types with no LDAP name of their
// own are written as their dotted identifier. A character beyond the BMP (a
// surrogate pair) is one four-byte sequence. Returns 0, KRYN_E_BAD_NAME for
// an empty name, one that does not parse or one with a surrogate unit that
// is not half of a pair, or KRYN_E_NO_MEMORY.
int32_t convertX509NameToLDAP(const unicode *name, std::string *out_dn);

// Reverses the order of the name's components, in place (the text keeps its
// length and whether it starts with a dot). Returns 0, or -1 for a null or
// empty name, one that does not parse, or when memory runs out.
int32_t reverseX509Name(unicode *name);

// "LDAP://" + server + "/" + the DN with every character outside letters,
// digits, "-._~", "=" and "," percent-encoded, so that the URL carries the DN
// as it is and nothing else. Returns false when `server` holds anything but
// letters, digits and ".-_:[]" (a host, optionally with a port).
bool BuildLDAPURL(const char *server, const std::string &dn, std::string *out_url);
