// AlgorithmIdentifier reading and the signature algorithm table.
//
//   AlgorithmIdentifier ::= SEQUENCE { algorithm OBJECT IDENTIFIER, parameters ANY OPTIONAL }
#pragma once

#include <cstddef>
#include <cstdint>

#include "asn1/dasn1.h"

namespace krynt::decode {

// The algorithm OBJECT IDENTIFIER element of the AlgorithmIdentifier element
// `alg_id` (`len` bytes), read with the codec at its real length (whatever
// the length form of the enclosing SEQUENCE). KRYN_E_DECODE when the
// AlgorithmIdentifier is malformed or its first component is not an OID.
int32_t ReadAlgorithmOID(const unsigned char *alg_id, std::size_t len, DASN1_entryBlock *out_oid);

// The parameters element of the AlgorithmIdentifier element `alg_id`
// (length 0 when absent). KRYN_E_DECODE when malformed.
int32_t ReadAlgorithmParameters(const unsigned char *alg_id, std::size_t len, DASN1_entryBlock *out_parameters);

// The signature algorithm type (KRYN_SIG_ALG_...) of a signature algorithm
// OID element; 0 for an identifier outside the table. MD2, MD5 and SHA-1
// with RSA have their PKCS#1 identifiers; SHA-256, SHA-384 and SHA-512 with
// RSA are recognised under the PKCS#1 identifiers and under the private arc.
uint32_t SignatureAlgorithmType(const unsigned char *oid_element, std::size_t len);

// The signature algorithm type of a whole AlgorithmIdentifier element: as
// SignatureAlgorithmType for the RSA PKCS#1 v1.5 identifiers (whose
// parameters are not looked at, as always); ECDSA, EdDSA and DSA
// identifiers with any parameters are unknown (0); RSASSA-PSS is one of
// KRYN_SIG_ALG_PSS_SHA256/384/512 when its parameters are the standard set,
// else KRYN_SIG_ALG_RSA_PSS (0 without parameters).
uint32_t SignatureAlgorithmTypeOf(const unsigned char *alg_id, std::size_t len);

// The rsaEncryption identifier 1.2.840.113549.1.1.1 as a whole element.
bool IsRsaEncryption(const unsigned char *oid_element, std::size_t len);

}  // namespace krynt::decode
