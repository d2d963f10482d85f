#include "core/fetch/ldap_client.h"

#include <dlfcn.h>

#include <new>

#include "core/frame/trace.h"

#ifndef KRYNT_LDAP_SONAME
#error "KRYNT_LDAP_SONAME names the LDAP client library to load (set by the build)"
#endif
#ifndef KRYNT_LBER_SONAME
#error "KRYNT_LBER_SONAME names the BER library to load (set by the build)"
#endif

namespace krynt::fetch {

namespace {

// Owns a dlopen handle until it is kept.
class Library {
 public:
  explicit Library(const char *name) : handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;
  void *get() const { return handle_; }
  // Keeps the library mapped for the rest of the process.
  void Keep() { handle_ = nullptr; }

 private:
  void *handle_;
};

const char *LoaderError() {
  const char *why = dlerror();
  return why != nullptr ? why : "unknown reason";
}

// Resolves `name` into `*out`; false, traced, when the library lacks it.
template <typename Fn>
bool Resolve(void *handle, const char *library, const char *name, Fn *out) {
  dlerror();
  void *symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    KTRACE("ERROR: the LDAP client library %s lacks %s: %s\n", library, name, LoaderError());
    return false;
  }
  *out = reinterpret_cast<Fn>(symbol);
  return true;
}

}  // namespace

const char *LdapLibraryName() { return KRYNT_LDAP_SONAME; }
const char *LberLibraryName() { return KRYNT_LBER_SONAME; }

std::unique_ptr<const LdapClient> LoadLdapClient(const char *ldap_soname, const char *lber_soname) {
  if (ldap_soname == nullptr || lber_soname == nullptr) return nullptr;
  Library lber(lber_soname);
  if (lber.get() == nullptr) {
    KTRACE("ERROR: the LDAP client library %s cannot be loaded: %s\n", lber_soname, LoaderError());
    return nullptr;
  }
  Library ldap(ldap_soname);
  if (ldap.get() == nullptr) {
    KTRACE("ERROR: the LDAP client library %s cannot be loaded: %s\n", ldap_soname, LoaderError());
    return nullptr;
  }
  auto c = std::unique_ptr<LdapClient>(new (std::nothrow) LdapClient{});
  if (c == nullptr) return nullptr;
  void *l = ldap.get();
  void *b = lber.get();
  const bool all =
      Resolve(l, ldap_soname, "ldap_url_parse", &c->url_parse) &&
      Resolve(l, ldap_soname, "ldap_free_urldesc", &c->free_urldesc) &&
      Resolve(l, ldap_soname, "ldap_initialize", &c->initialize) &&
      Resolve(l, ldap_soname, "ldap_set_option", &c->set_option) &&
      Resolve(l, ldap_soname, "ldap_get_option", &c->get_option) &&
      Resolve(l, ldap_soname, "ldap_sasl_bind", &c->sasl_bind) &&
      Resolve(l, ldap_soname, "ldap_search_ext", &c->search_ext) &&
      Resolve(l, ldap_soname, "ldap_result", &c->result) &&
      Resolve(l, ldap_soname, "ldap_parse_result", &c->parse_result) &&
      Resolve(l, ldap_soname, "ldap_msgfree", &c->msgfree) &&
      Resolve(l, ldap_soname, "ldap_first_attribute", &c->first_attribute) &&
      Resolve(l, ldap_soname, "ldap_next_attribute", &c->next_attribute) &&
      Resolve(l, ldap_soname, "ldap_get_values_len", &c->get_values_len) &&
      Resolve(l, ldap_soname, "ldap_value_free_len", &c->value_free_len) &&
      Resolve(l, ldap_soname, "ldap_memfree", &c->memfree) &&
      Resolve(l, ldap_soname, "ldap_unbind_ext_s", &c->unbind_ext_s) &&
      Resolve(b, lber_soname, "ber_free", &c->ber_free) &&
      Resolve(b, lber_soname, "ber_sockbuf_ctrl", &c->sockbuf_ctrl);
  if (!all) return nullptr;
  // The client library sets up its process-wide defaults lazily, on the first
  // call that needs them, without a lock of its own: two first fetches on two
  // threads would both write them. Reading an option with no connection sets
  // them up here, once per load.
  int version = 0;
  c->get_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap.Keep();
  lber.Keep();
  return c;
}

const LdapClient *SystemLdapClient() {
  // A function-local static: initialised by one thread while the others wait.
  // Never freed: a fetch on another thread may still use it while the
  // process ends.
  static const LdapClient *const client = LoadLdapClient(LdapLibraryName(), LberLibraryName()).release();
  return client;
}

}  // namespace krynt::fetch
