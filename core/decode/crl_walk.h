// Reading the parts of a CRL inside the decoder's private copy: one revoked
// entry, a run of Extension elements, and the records made from such a run.
// Every read is bounded by the bytes of the element that holds it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "asn1/dasn1.h"
#include "core/decode/arena.h"
#include "core/decode/cx509.h"
#include "core/decode/crl_types.h"

namespace krynt::decode {

// Parses the revokedCertificates entry at `p` (`available` bytes from it):
// the entry must be one SEQUENCE holding an INTEGER, a second element (the
// revocation date, taken whole whatever its type) and optionally an
// Extensions SEQUENCE, whose contents are the entry's Extension elements. `*out_total` gets the
// entry's length. False for a malformed entry.
bool ParseCRLEntry(const unsigned char *p, std::size_t available, CRLEntryView *out, std::size_t *out_total);

// The contents of the Extensions SEQUENCE that is the whole of the `len`
// bytes at `element`, without the end-of-contents of an indefinite length.
// False for another identifier or bytes after the SEQUENCE.
bool ExtensionsContents(const unsigned char *element, std::size_t len, const unsigned char **out_run,
                        std::size_t *out_len);

// One Extension of a run, split by the codec's Extension template:
// extnID (whole), critical (BOOLEAN contents, length 0 when absent),
// extnValue (OCTET STRING contents), and the whole element.
struct ExtensionParts {
  DASN1_entryBlock extnID;
  DASN1_entryBlock critical;
  DASN1_entryBlock extnValue;
  const unsigned char *start;
  std::size_t total;
};

// Splits the Extension at `p` (`available` bytes). False when it is
// malformed.
bool ParseExtension(const unsigned char *p, std::size_t available, ExtensionParts *out);

// True when every element of the run (`len` bytes; null with 0 is an empty
// run) is an Extension whose extnID the OID printer accepts.
bool CheckExtensionRun(const unsigned char *run, std::size_t len);

// Makes one record per Extension of the run and puts each at the front of
// `*list`, so the list runs from the last extension to the first; `*count`
// is increased per record. KRYN_E_DECODE for a malformed Extension,
// KRYN_E_NO_MEMORY, or the OID printer's error.
int32_t BuildExtensionRecords(const unsigned char *run, std::size_t len, Arena &arena, extensionStruct **list,
                              uint32_t *count);

// The number of elements of a checked run.
uint32_t CountExtensions(const unsigned char *run, std::size_t len);

// The last Extension of the run (the first of its record list) whose type is
// `type`. False when there is none.
bool FindExtension(const unsigned char *run, std::size_t len, CX509::ExtensionType type, ExtensionParts *out);

}  // namespace krynt::decode
