// Load-time set-up and tear-down of the library.
#pragma once

#include <cstdint>

// Run by the image's initialiser and finaliser.
void init_code();
void fini_code();

// Create and destroy the two CRL-cache mutexes. Loading never fails: a mutex
// that cannot be created stays null.
void Initialize();
void Finalize();

// Release steps owned by the TLS client and the crypto provider layer. Both
// have do-nothing defaults until those layers link in their own.
void FinalizeSSL();
int32_t VXS_ShutdownAll();
