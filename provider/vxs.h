// The library's connection to the cryptographic provider: one thin VXS_
// function per provider operation.
//
// Calls take no lock of this layer: independent provider operations run at
// the same time on any number of threads (the provider serialises the calls
// on one context, nothing else). Opening and closing the connection are
// serialised by a mutex of their own and wait for the calls in flight;
// threads that wait sleep. While the connection is closed every operation
// returns VXS_E_CLOSED (-1496). Results are the provider's codes (VXSX_E_...,
// vexa/vxsx.h), passed through unchanged.
#pragma once

#include <cstdint>

#include "vexa/vxsx.h"

inline constexpr int32_t VXS_E_NULL_PROCESS_ID = VXSX_E_NULL_PROCESS_ID;  // -1422
inline constexpr int32_t VXS_E_CLOSED = VXSX_E_NOT_INITIALIZED;            // -1496

// ---- the connection --------------------------------------------------------

// Opens the connection, or counts one more user when it is open. A null
// process id: VXS_E_NULL_PROCESS_ID.
int32_t VXS_Init(const int32_t *process_id);
// Drops one user; the last one closes the connection. VXS_E_CLOSED when it
// is not open.
int32_t VXS_Shutdown();
// Closes the connection however many users it has. Always 0.
int32_t VXS_ShutdownAll();
// Whether the connection is open.
bool VXS_IsOpen();
// Opens the connection with this process's id unless it is open already;
// when it is open, returns at once without waiting for any lock.
int32_t VXS_InitIfClosed();

// ---- contexts, objects and attributes ---------------------------------------

int32_t VXS_CreateContext(uint32_t reserved, VEXA_HANDLE *out_context);
int32_t VXS_DestroyContext(VEXA_HANDLE context);
int32_t VXS_DestroyObject(VEXA_HANDLE context, VEXA_HANDLE object);
int32_t VXS_FindObjectsInit(VEXA_HANDLE context, const VEXA_ATTRIBUTE *tmpl, uint32_t count);
// None found is success with `*inout_count` 0.
int32_t VXS_FindObjects(VEXA_HANDLE context, VEXA_HANDLE *handles, uint32_t *inout_count);
int32_t VXS_GetAttributeValue(VEXA_HANDLE context, VEXA_HANDLE object, VEXA_ATTRIBUTE *tmpl, uint32_t count);
int32_t VXS_SetAttributeValue(VEXA_HANDLE context, VEXA_HANDLE object, const VEXA_ATTRIBUTE *tmpl, uint32_t count);

// ---- random numbers, digests, signatures ------------------------------------

int32_t VXS_GetRandom(VEXA_HANDLE context, unsigned char *out, uint32_t length);
int32_t VXS_DigestInit(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm);
int32_t VXS_Digest(VEXA_HANDLE context, const unsigned char *data, uint32_t length, unsigned char *out,
                   uint32_t *inout_length);
int32_t VXS_SignInit(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, VEXA_HANDLE private_key);
// Sized: a null output asks for the length.
int32_t VXS_Sign(VEXA_HANDLE context, const unsigned char *data, uint32_t length, unsigned char *out,
                 uint32_t *inout_length);
int32_t VXS_VerifyInit(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, VEXA_HANDLE public_key);
// 0 when the signature is valid.
int32_t VXS_Verify(VEXA_HANDLE context, const unsigned char *data, uint32_t length, const unsigned char *signature,
                   uint32_t signature_length);

// One signature check under a decoded public key (VXSX_VerifyWithPublicKey):
// no context, the key built once and kept in the provider's bounded cache.
int32_t VXS_VerifyWithPublicKey(const VEXA_PUBLIC_KEY_DATA *key, const VEXA_ALGORITHM *algorithm,
                                const unsigned char *data, uint32_t length, const unsigned char *signature,
                                uint32_t signature_length);

// The bounds of the provider's key caches (VXSX_SetPublicKeyCacheLimit,
// VXSX_SetUnwrappedKeyCacheLimit); taken whether the connection is open or not.
void VXS_SetKeyCacheLimits(uint32_t public_keys, uint32_t unwrapped_keys);

// ---- keys ---------------------------------------------------------------------

int32_t VXS_GenerateKeyPair(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, const VEXA_ATTRIBUTE *tmpl,
                            uint32_t count, unsigned char *out_flag, VEXA_HANDLE *out_public_key,
                            VEXA_HANDLE *out_private_key, uint32_t reserved);
// Sized.
int32_t VXS_WrapKey(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, uint32_t mode, uint32_t reserved,
                    VEXA_HANDLE wrapping_key, VEXA_HANDLE key, unsigned char *out, uint32_t *inout_length);
int32_t VXS_UnwrapKey(VEXA_HANDLE context, VEXA_HANDLE wrapping_key, const unsigned char *wrapped, uint32_t length,
                      VEXA_HANDLE *out_key);
int32_t VXS_InjectKey(VEXA_HANDLE context, const VEXA_ATTRIBUTE *tmpl, uint32_t count, VEXA_HANDLE *out_key);
// Sized, through the template's VEXA_ATTR_VALUE entry.
int32_t VXS_ExtractKey(VEXA_HANDLE context, VEXA_HANDLE key, VEXA_ATTRIBUTE *tmpl, uint32_t count);

// ---- certificates ---------------------------------------------------------------

// No signature check.
int32_t VXS_LoadUnverifiedCertificate(VEXA_HANDLE context, const unsigned char *der, uint32_t length,
                                      uint32_t reserved1, uint32_t reserved2, VEXA_HANDLE *out_certificate,
                                      VEXA_HANDLE *out_public_key);
// A public key object from a key kind (VEXA_KEY_TYPE_...) and its DER
// SubjectPublicKeyInfo; a DSA key without parameters takes `dsa_parameters`
// (its issuer's Dss-Parms, or null).
int32_t VXS_LoadPublicKey(VEXA_HANDLE context, uint32_t key_type, const unsigned char *spki, uint32_t length,
                          const unsigned char *dsa_parameters, uint32_t dsa_parameters_length,
                          VEXA_HANDLE *out_key);
// Sized DER.
int32_t VXS_GenerateCertificate(VEXA_HANDLE context, const VEXA_ALGORITHM *signature, VEXA_HANDLE signing_key,
                                VEXA_HANDLE issuer_certificate, VEXA_HANDLE subject_public_key,
                                const VEXA_ATTRIBUTE *tmpl, uint32_t count, unsigned char *out,
                                uint32_t *inout_length);
// Sized DER; a null `signature` signs with SHA-256.
int32_t VXS_GenerateCertificateFromRequest(VEXA_HANDLE context, const VEXA_ALGORITHM *signature,
                                           VEXA_HANDLE ca_key, VEXA_HANDLE ca_certificate,
                                           const unsigned char *request, uint32_t request_length,
                                           const VEXA_ATTRIBUTE *tmpl, uint32_t count, unsigned char *out,
                                           uint32_t *inout_length);
