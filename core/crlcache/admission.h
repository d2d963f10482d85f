// The steps of admitting one fetched CRL into a cache, apart from the
// signature check: decode, classify, index. addCRL runs them with the
// verification between; the fuzz target and the tools run them alone.
#pragma once

#include <cstdint>

#include "krynt_crlcache.h"

class CX509;

namespace krynt::crlcache {

// Decodes the node's DER into a new CX509 held in `decodedCRL`; `*out_crl`
// is set on success only. KRYN_E_NO_MEMORY or the decoder's code;
// KRYN_E_DECODE also for bytes after the CRL's element.
int32_t DecodeCRLNode(CRL_NODE *node, CX509 **out_crl);

// Sets the node's type bits from the delta CRL indicator and the issuing
// distribution point; the decoder's code for a distribution point that is
// there but malformed.
int32_t ClassifyCRL(CX509 &crl, CRL_NODE *node);

// False when the CRL's issuing distribution point has a full name and none
// of its names is `name` (compared without case): the CRL is another
// partition's. ClassifyCRL must have run.
bool ScopeIncludes(const CX509 &crl, const unicode *name);

// Plain, user-only and CA-only CRLs: the types a look-up may choose.
bool ChoosableType(uint32_t type);

// Frees the fetched DER once the decoded CRL holds its own copy.
void ReleaseFetchedDER(CRL_NODE *node);

// Builds the serial index and traces its statistics.
int32_t IndexCRLNode(CX509 &crl, CRL_NODE *node);

}  // namespace krynt::crlcache
