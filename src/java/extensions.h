// The extension converter of the certificate natives: a Java list object (any
// class with getNumberOfExtensions and getExtension) into a
// KRYN_ASN1_Extensions list that owns a copy of every extension.
#pragma once

#include <jni.h>

#include <cstdint>

#include "krynt_certificate.h"

namespace krynt::jni {

// Builds the list in `*result`, in order; a null object or a count below 1
// gives 0 and no list. Each node's data is its length + 1 zeroed bytes
// holding the extension (no data for length 0). Codes: KRYN_E_BAD_PARAMETER
// for a count above the signer's 256 (before any extension is asked for), a
// null extension object, a length that is negative or larger than its
// array, or an accessor that throws; KRYN_E_NOT_FOUND for a missing accessor;
// KRYN_E_NO_MEMORY. On failure the nodes built so far stay in `*result` for
// FreeExtensions.
int32_t ProcessExtensions(JNIEnv *env, jobject list, KRYN_ASN1_Extensions **result);

// Releases every node and its data; null is ignored.
void FreeExtensions(KRYN_ASN1_Extensions *list);

}  // namespace krynt::jni
