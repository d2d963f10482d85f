// The library's calls to the provider's PKCS#12 operations (see
// vexa/vxsx_pkcs12.h). No call holds a lock shared with other threads
// while it derives keys or decrypts.
#pragma once

#include <cstdint>

#include "provider/vxs.h"
#include "vexa/vxsx_pkcs12.h"

int32_t VXS_GetAlgorithmInfo(const unsigned char *oid, uint32_t *out_algorithm);
int32_t VXS_GetPolicyInfo(uint32_t algorithm, uint32_t selector, uint32_t *out_value);
int32_t VXS_pbeEncrypt(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, const unsigned char *password,
                       uint32_t password_length, const unsigned char *data, uint32_t length, unsigned char *out,
                       uint32_t *inout_length);
int32_t VXS_pbeSign(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, const unsigned char *password,
                    uint32_t password_length, const unsigned char *data, uint32_t length, unsigned char *out,
                    uint32_t *inout_length);
int32_t VXS_pbeShroudPrivateKey(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, const unsigned char *password,
                                uint32_t password_length, VEXA_HANDLE key, unsigned char *out,
                                uint32_t *inout_length);
int32_t VXS_LoadPFXPrivateKeyWithPassword(VEXA_HANDLE context, const unsigned char *pfx, uint32_t length,
                                          const unsigned char *password, uint32_t password_length,
                                          VEXA_HANDLE *out_key, uint32_t *out_key_count);
int32_t VXS_LoadPFXCertificateWithPassword(VEXA_HANDLE context, const unsigned char *pfx, uint32_t length,
                                           const unsigned char *password, uint32_t password_length,
                                           VEXA_HANDLE *certificates, VEXA_HANDLE *public_keys,
                                           uint32_t *inout_count);
// Reads a PFX (VXSX_ParsePFX: the MAC once, every safe decrypted, the file
// priced against `work_budget` first) and makes its key and certificates in
// the context (VXSX_LoadParsedPFX). The reading derives keys and touches no
// provider state: it runs outside every provider lock, so no other thread's
// provider call waits behind a derivation; only the making of the objects
// takes the context's own mutex.
int32_t VXS_LoadPFX(VEXA_HANDLE context, const unsigned char *pfx, uint32_t length, const unsigned char *password,
                    uint32_t password_length, uint64_t work_budget, VEXA_HANDLE *out_key, uint32_t *out_key_count,
                    VEXA_HANDLE *certificates, VEXA_HANDLE *public_keys, uint32_t *inout_count);
