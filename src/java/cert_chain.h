// The chain converter of the verification natives: a Java chain object (any
// class with getNumberOfCertificates and getCertificate) into a
// KRYN_CertChain list that owns copies of every certificate and CRL.
#pragma once

#include <jni.h>

#include <cstdint>

#include "krynt_verify.h"

namespace krynt::jni {

// Builds the list in `*result`, end entity first, each node's CRLs in the
// order of its CRL list. A null chain or a count below 1 gives 0 and no list.
// Codes: KRYN_E_BAD_PARAMETER for no environment or result pointer, a null
// certificate or CRL object, an accessor that throws, or a length that is
// negative or larger than its array; KRYN_E_NOT_FOUND for a missing accessor;
// KRYN_E_NO_MEMORY. On failure the nodes built so far stay in `*result` for
// freechain.
int32_t cpychain(JNIEnv *env, jobject chain, KRYN_CertChain **result);

// Releases every node of such a list with its copies; null is ignored.
void freechain(KRYN_CertChain *chain);

}  // namespace krynt::jni
