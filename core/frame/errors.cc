/*
 * Expands errors.def into a constant table, which is handed out whole or searched from the top for
 * a code.
 */
#include "core/frame/errors.h"

namespace krynt {
namespace {
constexpr ErrorInfo kErrors[] = {
#define X(name, code, meaning) {code, #name, meaning},
#include "core/frame/errors.def"
#undef X
};
}  // namespace

std::span<const ErrorInfo> AllErrors() { return kErrors; }

const ErrorInfo *FindError(int32_t code) {
  for (const ErrorInfo &e : kErrors)
    if (e.code == code) return &e;
  return nullptr;
}

}  // namespace krynt
