// The DER rules a certificate must keep beyond what its template reads:
// a certificate that breaks one is refused as not decodable, so every call
// that decodes it (the chain check, the single check, the path call and the
// decode calls) refuses it the same way, and no reader ever sees a second
// copy of an extension or a field the signature covers in another form.
#pragma once

#include <cstddef>
#include <cstdint>

struct extensionStruct;

namespace krynt::decode {

// Nesting the canonical-form walk follows; what lies deeper is left to the
// decoders (no certificate field nests this deep).
inline constexpr int kStrictNestingLimit = 64;

// True when every definite length in the elements of `p` (`n` bytes, one or
// more elements back to back) is in its shortest form and every OBJECT
// IDENTIFIER has minimal subidentifiers, at every depth of constructed
// elements (the octets inside primitive elements, an extension's OCTET
// STRING among them, are not walked). A BER element of indefinite length
// ends the walk without a verdict on what follows, and so does nesting past
// kStrictNestingLimit (the decoder reads such input as before).
bool HasCanonicalLengthsAndOIDs(const unsigned char *p, std::size_t n);

// The structural rules of a certificate's extensions: none at all unless
// `version` is 3, and `critical` never encoded as FALSE (DER leaves a
// DEFAULT value out) and TRUE only as FF. `list` is the decoder's record
// list. (What is inside an extension's OCTET STRING is judged by that
// extension's own decoder, which marks a malformed value as a decoding
// error of the extension.)
bool ExtensionsWellFormed(const extensionStruct *list, uint32_t version);

// Some extension type appears twice. Such a certificate decodes (its
// extensions stay readable one by one) but never verifies: which copy a
// reader would take is not defined.
bool HasDuplicateExtension(const extensionStruct *list);

}  // namespace krynt::decode
