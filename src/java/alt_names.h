// The alternative-name converter of the certificate natives: a Java list
// object (any class with getFlags, getNumberOfNames and getAltName) into a
// KRYN_ExtAltNames record for the subject-alternative-names encoder.
#pragma once

#include <jni.h>

#include <cstdint>

#include "krynt_encode.h"

namespace krynt::jni {

// Builds the record in `*result` (null for a null list). Per name, by type:
// 1, 2, 4 and 6 carry text in 16-bit units, high byte first, turned into a
// 0-terminated unicode string (length: bytes + 2); 7 carries an address
// text, parsed into its 4 or 16 bytes; others carry their bytes, followed by
// two zero bytes that the entry's length does not count.
// A name of length 0 or less ends the conversion with 0 and an empty record
// whose flags are 1.
// Codes: KRYN_E_BAD_IP_ADDRESS when any address text fails to parse, even if
// a later one parses; KRYN_E_BAD_PARAMETER for a null name object, a length
// larger than its array, more than 65535 names, or an accessor that throws;
// KRYN_E_NOT_FOUND for a missing accessor; KRYN_E_NO_MEMORY. On failure what
// was built stays in `*result` for FreeAltNames.
int32_t ProcessAltNames(JNIEnv *env, jobject list, KRYN_ExtAltNames **result);

// Releases the record, its entries and their values; null is ignored.
void FreeAltNames(KRYN_ExtAltNames *names);

}  // namespace krynt::jni
