/*
 * Forwards password-based and PKCS#12 operations to the provider. Most functions are a single pass
 * through Call, which refuses them while the connection is closed. VXS_LoadPFX differs: it checks
 * the connection, parses the file outside Call, then enters Call again to make the objects from
 * the parsed result.
 */
#include "provider/vxs_pkcs12.h"

#include "provider/call.h"

using krynt::provider::Call;

// Needs no context, yet still goes through Call and so fails while the connection is closed.
int32_t VXS_GetAlgorithmInfo(const unsigned char *oid, uint32_t *out_algorithm) {
  return Call([&] { return VXSX_GetAlgorithmInfo(oid, out_algorithm); });
}

int32_t VXS_GetPolicyInfo(uint32_t algorithm, uint32_t selector, uint32_t *out_value) {
  return Call([&] { return VXSX_GetPolicyInfo(algorithm, selector, out_value); });
}

int32_t VXS_pbeEncrypt(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, const unsigned char *password,
                       uint32_t password_length, const unsigned char *data, uint32_t length, unsigned char *out,
                       uint32_t *inout_length) {
  return Call([&] {
    return VXSX_pbeEncrypt(context, algorithm, password, password_length, data, length, out, inout_length);
  });
}

// The password arrives with the data, so unlike VXS_Sign this needs no init call before it.
int32_t VXS_pbeSign(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, const unsigned char *password,
                    uint32_t password_length, const unsigned char *data, uint32_t length, unsigned char *out,
                    uint32_t *inout_length) {
  return Call(
      [&] { return VXSX_pbeSign(context, algorithm, password, password_length, data, length, out, inout_length); });
}

// The private key is named by its handle; its plain bytes do not pass through this function.
int32_t VXS_pbeShroudPrivateKey(VEXA_HANDLE context, const VEXA_ALGORITHM *algorithm, const unsigned char *password,
                                uint32_t password_length, VEXA_HANDLE key, unsigned char *out,
                                uint32_t *inout_length) {
  return Call([&] {
    return VXSX_pbeShroudPrivateKey(context, algorithm, password, password_length, key, out, inout_length);
  });
}

// Takes the whole file and password, as the certificate variant below does. A caller wanting both
// key and certificates hands the file over twice, whereas VXS_LoadPFX parses it once for both.
int32_t VXS_LoadPFXPrivateKeyWithPassword(VEXA_HANDLE context, const unsigned char *pfx, uint32_t length,
                                          const unsigned char *password, uint32_t password_length,
                                          VEXA_HANDLE *out_key, uint32_t *out_key_count) {
  return Call([&] {
    return VXSX_LoadPFXPrivateKeyWithPassword(context, pfx, length, password, password_length, out_key,
                                              out_key_count);
  });
}

int32_t VXS_LoadPFXCertificateWithPassword(VEXA_HANDLE context, const unsigned char *pfx, uint32_t length,
                                           const unsigned char *password, uint32_t password_length,
                                           VEXA_HANDLE *certificates, VEXA_HANDLE *public_keys,
                                           uint32_t *inout_count) {
  return Call([&] {
    return VXSX_LoadPFXCertificateWithPassword(context, pfx, length, password, password_length, certificates,
                                               public_keys, inout_count);
  });
}

int32_t VXS_LoadPFX(VEXA_HANDLE context, const unsigned char *pfx, uint32_t length, const unsigned char *password,
                    uint32_t password_length, uint64_t work_budget, VEXA_HANDLE *out_key, uint32_t *out_key_count,
                    VEXA_HANDLE *certificates, VEXA_HANDLE *public_keys, uint32_t *inout_count) {
  // A closed connection is refused before any work, as every call does.
  if (const int32_t rc = Call([] { return VXSX_OK; }); rc != VXSX_OK) return rc;
  // Owned by this function from a successful parse until VXSX_FreePFX.
  VXSX_PFX *parsed = nullptr;
  if (const int32_t rc = VXSX_ParsePFX(pfx, length, password, password_length, work_budget, &parsed); rc != VXSX_OK)
    return rc;
  // The connection may have closed during the parse, so the earlier check does not cover this
  // step; Call tests it again and can still return VXS_E_CLOSED.
  const int32_t rc = Call([&] {
    return VXSX_LoadParsedPFX(context, parsed, out_key, out_key_count, certificates, public_keys, inout_count);
  });
  // The result is kept in rc instead of being returned directly, so the parsed file is released
  // whether or not the objects were made.
  VXSX_FreePFX(parsed);
  return rc;
}
