// Loading and generating certificates.
#include "provider/call.h"

using krynt::provider::Call;

// Runs the provider operation inside Call, which yields VXS_E_CLOSED while the connection is
// closed. This function sets neither handle itself, so a caller should not read them after a
// failure. The lambda borrows the parameters by reference and must not outlive the call.
int32_t VXS_LoadUnverifiedCertificate(VEXA_HANDLE context, const unsigned char *der, uint32_t length,
                                      uint32_t reserved1, uint32_t reserved2, VEXA_HANDLE *out_certificate,
                                      VEXA_HANDLE *out_public_key) {
  return Call([&] {
    return VXSX_LoadUnverifiedCertificate(context, der, length, reserved1, reserved2, out_certificate,
                                          out_public_key);
  });
}

// Asking for the length and then fetching the certificate are two separate passes through Call.
// The connection can close between them, so the second result needs its own check.
int32_t VXS_GenerateCertificate(VEXA_HANDLE context, const VEXA_ALGORITHM *signature, VEXA_HANDLE signing_key,
                                VEXA_HANDLE issuer_certificate, VEXA_HANDLE subject_public_key,
                                const VEXA_ATTRIBUTE *tmpl, uint32_t count, unsigned char *out,
                                uint32_t *inout_length) {
  return Call([&] {
    return VXSX_GenerateCertificate(context, signature, signing_key, issuer_certificate, subject_public_key, tmpl,
                                    count, out, inout_length);
  });
}

// A null signature is forwarded as it is; the default digest is chosen in the provider, not here.
int32_t VXS_GenerateCertificateFromRequest(VEXA_HANDLE context, const VEXA_ALGORITHM *signature,
                                           VEXA_HANDLE ca_key, VEXA_HANDLE ca_certificate,
                                           const unsigned char *request, uint32_t request_length,
                                           const VEXA_ATTRIBUTE *tmpl, uint32_t count, unsigned char *out,
                                           uint32_t *inout_length) {
  return Call([&] {
    return VXSX_GenerateCertificateFromRequest(context, signature, ca_key, ca_certificate, request, request_length,
                                               tmpl, count, out, inout_length);
  });
}

// Neither the key kind nor a null dsa_parameters is checked here, so a mismatch shows up only as
// the provider's code.
int32_t VXS_LoadPublicKey(VEXA_HANDLE context, uint32_t key_type, const unsigned char *spki, uint32_t length,
                          const unsigned char *dsa_parameters, uint32_t dsa_parameters_length,
                          VEXA_HANDLE *out_key) {
  return Call([&] {
    return VXSX_LoadPublicKey(context, key_type, spki, length, dsa_parameters, dsa_parameters_length, out_key);
  });
}
