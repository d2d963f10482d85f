// The CRL decoder, then every CRL query on what decoded: every entry with
// each of its extensions, its reason code and invalidity date, the look-up
// of its serial, every CRL extension, the CRL number, the delta indicator
// and the issuing distribution point.
//
// Each input is decoded into a fresh object and into one that is reused
// (each decode must replace everything the last one left). The input is
// released before the second round of queries: the object owns everything
// it hands out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/decode/cx509.h"
#include "krynt_errors.h"
#include "tests/crl/crl_exercise.h"

namespace {

volatile uint32_t g_sink;

void Check(int32_t rc) {
  // DecodeCRL gives 0 or one of the decoder's codes; anything else is a fault.
  if (rc != 0 && rc != KRYN_E_DECODE && rc != KRYN_E_BUFFER_TOO_SMALL) __builtin_trap();
}

void Exercise(CX509 &x) {
  bool bad = false;
  g_sink = krynt::test::ExerciseCRL(x, &bad);
  if (bad) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static CX509 reused;
  std::unique_ptr<unsigned char[]> copy(new unsigned char[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);

  CX509 fresh;
  const int32_t rc = fresh.DecodeCRL(copy.get(), size);
  Check(rc);
  const int32_t again = reused.DecodeCRL(copy.get(), size);
  Check(again);
  // The same bytes decode the same way whatever the object held before.
  if (rc != again) __builtin_trap();
  if (rc == 0) Exercise(fresh);
  copy.reset();
  if (rc == 0) {
    Exercise(fresh);
    Exercise(reused);
  }
  return 0;
}
