// The LDAP client library, loaded when the first LDAP URL is fetched.
//
// libldap brings in liblber, a TLS library and several more: a process that
// never fetches over LDAP must not pay for mapping them at start-up. The
// library is therefore not linked; its entry points are resolved from the
// shared object the build was made against (its SONAME, found at configure
// time) on first use. Only the headers are used at build time, for the types
// and constants.
#pragma once

#include <ldap.h>

#include <memory>

namespace krynt::fetch {

// The entry points the LDAP fetch calls, each with the prototype of the
// client library's header.
struct LdapClient {
  decltype(&::ldap_url_parse) url_parse;
  decltype(&::ldap_free_urldesc) free_urldesc;
  decltype(&::ldap_initialize) initialize;
  decltype(&::ldap_set_option) set_option;
  decltype(&::ldap_get_option) get_option;
  decltype(&::ldap_sasl_bind) sasl_bind;
  decltype(&::ldap_search_ext) search_ext;
  decltype(&::ldap_result) result;
  decltype(&::ldap_parse_result) parse_result;
  decltype(&::ldap_msgfree) msgfree;
  decltype(&::ldap_first_attribute) first_attribute;
  decltype(&::ldap_next_attribute) next_attribute;
  decltype(&::ldap_get_values_len) get_values_len;
  decltype(&::ldap_value_free_len) value_free_len;
  decltype(&::ldap_memfree) memfree;
  decltype(&::ldap_unbind_ext_s) unbind_ext_s;
  decltype(&::ber_free) ber_free;
  decltype(&::ber_sockbuf_ctrl) sockbuf_ctrl;
};

// The SONAMEs of the client library and its BER library this build was made
// against.
const char *LdapLibraryName();
const char *LberLibraryName();

// Loads `ldap_soname` and `lber_soname` (names the dynamic loader looks up)
// and resolves every entry point. Null, with the loader's reason traced, when
// either library cannot be loaded or lacks an entry point; nothing of a
// failed load stays mapped. A loaded library stays mapped for the life of
// the process (the entry points handed out must never dangle). The client
// library's process-wide defaults, which it sets up without a lock on its
// first use, are set up here, on the loading thread.
std::unique_ptr<const LdapClient> LoadLdapClient(const char *ldap_soname, const char *lber_soname);

// The client library of the build, loaded by the first call (one thread
// loads, others wait); every later call gives the same answer, null when it
// could not be loaded.
const LdapClient *SystemLdapClient();

}  // namespace krynt::fetch
