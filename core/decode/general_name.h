// GeneralName values of certificate extensions (alternative names, the names
// of a CRL distribution point, the location of an access description).
//
//   GeneralName ::= CHOICE {
//     otherName [0], rfc822Name [1] IA5String, dNSName [2] IA5String,
//     x400Address [3], directoryName [4] Name, ediPartyName [5],
//     uniformResourceIdentifier [6] IA5String, iPAddress [7] OCTET STRING,
//     registeredID [8] OBJECT IDENTIFIER }
//
// Each decoded name keeps a private copy of its contents octets and, for the
// choices that have one, a text form. All memory comes from the arena of the
// list's owner.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/decode/arena.h"
#include "krynt_base.h"

// One GeneralName in a singly linked list.
struct generalNameStruct {
  // The choice number 0 to 8; kUnfinished while the entry is being built
  // (an entry left so after a failed decode is reported as malformed).
  unsigned char type;
  unsigned char *raw;  // copy of the contents octets; 1, 2 and 6 carry a 0 octet after them
  uint32_t rawLength;
  // Text form, or null for 0, 3 and 5. For 1, 2 and 6 the octets, or, when
  // they hold a 0, "#" and the hexadecimal octets of the element, so the text
  // never reads as a shorter name; a leading "#" or "\" is escaped.
  unicode *text;
  uint32_t count;      // in the first entry of a list only: the number of finished entries
  generalNameStruct *next;
};

namespace krynt::decode {

inline constexpr unsigned char kGeneralNameUnfinished = 0xFF;
inline constexpr unsigned char kGeneralNameMaxChoice = 8;
// Text capacity, in units, of a registered identifier.
inline constexpr std::size_t kRegisteredIdUnits = 257;

// Decodes the GeneralName element at `element` (`available` bytes from it)
// into a new entry placed in `*slot`, which must be empty (else
// KRYN_E_BAD_ARGUMENT). The entry stays in the slot, unfinished, when the
// element fails to decode. 0, KRYN_E_DECODE, KRYN_E_NO_MEMORY, or an error
// of the name decoder or the OID printer.
int32_t DecodeGeneralName(const unsigned char *element, std::size_t available, Arena &arena,
                          generalNameStruct **slot);

// Decodes a run of GeneralName elements (`contents`, `len` bytes: the
// contents of a GeneralNames) and appends them to the list at `*list`,
// which must be empty. The run must hold at least one name. On a failure the
// names decoded so far stay, followed by the unfinished one; the result is
// KRYN_E_DECODE (or KRYN_E_NO_MEMORY).
int32_t DecodeGeneralNameRun(const unsigned char *contents, std::size_t len, Arena &arena,
                             generalNameStruct **list);

// As DecodeGeneralNameRun over the element at `element`, which must carry
// the identifier `identifier` (0x30 for GeneralNames, or the implicit tag it
// is read under).
int32_t DecodeGeneralNames(const unsigned char *element, std::size_t available, unsigned char identifier,
                           Arena &arena, generalNameStruct **list);

// Number of names of a list: the count of its first entry, 0 for no list or
// an unfinished first entry.
uint32_t GeneralNameCount(const generalNameStruct *list);

// Name `index` of a list, written to the non-null outputs.
// KRYN_E_BAD_PARAMETER when the list is shorter (or absent), KRYN_E_DECODE
// when the entry is unfinished.
int32_t GeneralNameAt(const generalNameStruct *list, uint32_t index, unsigned char *out_type,
                      const unsigned char **out_raw, uint32_t *out_raw_len, const unicode **out_text);

}  // namespace krynt::decode
