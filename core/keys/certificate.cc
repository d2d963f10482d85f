/*
 * Sets up and releases the builder's result buffers, singly through the Free members or all
 * together in the destructor. Each release also nulls the pointer and zeroes the length, so a
 * repeated release finds an empty result. The results that hold private keys are wiped before they
 * are freed.
 */
#include "core/keys/certificate.h"

#include <cstdlib>

#include "core/keys/secret.h"

namespace {

void Release(CERTIFICATE::Result *r) {
  std::free(r->data);
  r->data = nullptr;
  r->length = 0;
}

// The wipe needs the length, so it has to run before the length is cleared.
void WipeAndRelease(CERTIFICATE::Result *r) {
  krynt::keys::WipeAndFree(r->data, r->length);
  r->data = nullptr;
  r->length = 0;
}

}  // namespace

// Overwrites the results without freeing them, so it fits only an object that owns nothing yet.
void CERTIFICATE::Initialize() {
  mWrappedPrivateKey = {};
  mConvertedKey = {};
  mSignedData = {};
  mCertificate = {};
  mCSR = {};
  mKeyUsage = {};
  mExtKeyUsage = {};
  mBasicConstraints = {};
  mSubjectAltNames = {};
}

CERTIFICATE::~CERTIFICATE() {
  FreePrivateKey();
  FreeCertificate();
  FreeSignedData();
  FreeCSR();
  FreeEncodedKUExtension();
  FreeEncodedExtKUExtension();
  FreeEncodedBasicConstraints();
  FreeEncodedSubjectAltNames();
}

void CERTIFICATE::FreePrivateKey() {
  WipeAndRelease(&mWrappedPrivateKey);
  WipeAndRelease(&mConvertedKey);
}
void CERTIFICATE::FreeSignedData() { Release(&mSignedData); }
void CERTIFICATE::FreeCertificate() { Release(&mCertificate); }
void CERTIFICATE::FreeCSR() { Release(&mCSR); }
void CERTIFICATE::FreeEncodedKUExtension() { Release(&mKeyUsage); }
void CERTIFICATE::FreeEncodedExtKUExtension() { Release(&mExtKeyUsage); }
void CERTIFICATE::FreeEncodedBasicConstraints() { Release(&mBasicConstraints); }
void CERTIFICATE::FreeEncodedSubjectAltNames() { Release(&mSubjectAltNames); }
