// `krynt crl-revoke`: an existing CRL (--crl) issued again by its CA with
// more entries (--revoke), under the next CRL number.
#include "tools/krynt/revocation_options.h"
#include "tools/krynt/verbs.h"

namespace krynt::tool {

int RunCrlRevoke(const Args &args) { return IssueCrlVerb("crl-revoke", args, true); }

}  // namespace krynt::tool
