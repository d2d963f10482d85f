// The certificate decoder, then every extension query on what decoded.
//
// Each input is decoded into a fresh object and into one that is reused
// (each decode must replace everything the last one left), and every query
// is run with every index the object reports and one past each end. The
// input is released before the second round of queries: the object owns
// everything it hands out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/decode/cx509.h"
#include "krynt_errors.h"
#include "tests/decode/exercise.h"

namespace {

volatile uint32_t g_sink;

void Check(int32_t rc) {
  // Decode gives 0 or one of the decoder's codes; anything else is a fault.
  if (rc != 0 && rc != KRYN_E_DECODE && rc != KRYN_E_BUFFER_TOO_SMALL && rc != KRYN_E_BAD_PARAMETER) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static CX509 reused;
  std::unique_ptr<unsigned char[]> copy(new unsigned char[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);

  CX509 fresh;
  const int32_t rc = fresh.Decode(copy.get(), size);
  Check(rc);
  const int32_t again = reused.Decode(copy.get(), size);
  Check(again);
  // The same bytes decode the same way whatever the object held before.
  if ((rc == 0) != (again == 0)) __builtin_trap();
  if (rc == 0) g_sink = krynt::test::ExerciseCertificate(fresh);
  copy.reset();
  if (rc == 0) {
    g_sink = krynt::test::ExerciseCertificate(fresh);
    g_sink = krynt::test::ExerciseCertificate(reused);
  }
  return 0;
}
