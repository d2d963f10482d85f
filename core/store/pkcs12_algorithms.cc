// The process-wide algorithm table of PKCS12, set up once.
#include <mutex>
#include <stdexcept>

#include "core/store/pkcs12.h"
#include "provider/vxs_pkcs12.h"

namespace {

constexpr unsigned char kSha1[] = VEXA_OID_BYTES_SHA1;
constexpr unsigned char kPbeRc2_40[] = VEXA_OID_BYTES_PBE_SHA1_RC2_40;
constexpr unsigned char kPbe3Des[] = VEXA_OID_BYTES_PBE_SHA1_3DES;

struct NotReady : std::runtime_error {
  NotReady() : std::runtime_error("not ready") {}
};

bool Runs(const unsigned char *oid, uint32_t *number) { return VXS_GetAlgorithmInfo(oid, number) == 0; }

}  // namespace

Pkcs12Algorithms Pkcs12AlgorithmTable() {
  using namespace KRYNT_PKCS12;
  static Pkcs12Algorithms table;
  static std::once_flag once;
  int32_t failure = 0;
  try {
    // A table that cannot be made yet (the provider closed) is made again
    // by the next caller: call_once runs again after a throw.
    std::call_once(once, [&failure] {
      Pkcs12Algorithms t;
      uint32_t number = 0;
      const int32_t rc = VXS_GetAlgorithmInfo(kSha1, &number);
      if (rc != 0) {
        failure = rc;
        throw NotReady();
      }
      t.id[DIGEST] = kSha1;
      // The MAC is HMAC-SHA-1 over the PKCS#12 key derivation.
      t.id[SIGN] = kSha1;
      uint32_t des3 = 0, strength = 0;
      const bool have_des3 = Runs(kPbe3Des, &des3) && VXS_GetPolicyInfo(des3, VEXA_POLICY_STRENGTH, &strength) == 0 &&
                             strength >= DES_3X_SIZE;
      // Certificates are public: the cipher every peer reads suffices.
      t.id[ENCRYPT] = Runs(kPbeRc2_40, &number) ? kPbeRc2_40 : have_des3 ? kPbe3Des : nullptr;
      t.id[SHROUD] = have_des3 ? kPbe3Des : nullptr;
      if (t.id[ENCRYPT] == nullptr) t.status = VXSX_E_ALGORITHM_UNAVAILABLE;
      table = t;
    });
  } catch (const NotReady &) {
    Pkcs12Algorithms none;
    none.status = failure;
    return none;
  }
  return table;
}
