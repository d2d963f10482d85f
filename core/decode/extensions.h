// Extension records: reading an Extensions SEQUENCE into extensionStruct
// records. Certificates, CRLs and CRL entries share it.
//
//   Extensions ::= SEQUENCE OF Extension
//   Extension  ::= SEQUENCE { extnID OBJECT IDENTIFIER,
//                             critical BOOLEAN DEFAULT FALSE, extnValue OCTET STRING }
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/decode/arena.h"
#include "core/decode/cx509.h"

namespace krynt::decode {

// Reads every Extension of the Extensions element `seq` (`len` bytes). Each
// record is put at the front of `*list`, so the list runs from the last
// extension to the first; `*count` (may be null) is increased per record.
// KRYN_E_DECODE for a malformed element, KRYN_E_NO_MEMORY, or the OID
// printer's error for an extnID it cannot print. Records read before a
// failure stay on the list.
int32_t ReadExtensionList(const unsigned char *seq, std::size_t len, Arena &arena, extensionStruct **list,
                          uint32_t *count);

}  // namespace krynt::decode
