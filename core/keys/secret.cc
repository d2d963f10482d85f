/*
 * Keeps key material in buffers that are wiped before they are freed or shortened. explicit_bzero
 * is used because a plain memset just before free may be optimised away.
 */
#include "core/keys/secret.h"

#include <cstdlib>
#include <cstring>

namespace krynt::keys {

void Wipe(void *p, std::size_t length) {
  if (p != nullptr && length != 0) explicit_bzero(p, length);
}

void WipeAndFree(void *p, std::size_t length) {
  Wipe(p, length);
  std::free(p);
}

bool SecretBuffer::Allocate(std::size_t length) {
  // An earlier buffer is wiped first, even if the new allocation then fails.
  Reset();
  data_ = static_cast<unsigned char *>(std::calloc(length == 0 ? 1 : length, 1));
  if (data_ == nullptr) return false;
  size_ = length;
  return true;
}

void SecretBuffer::Reset() {
  WipeAndFree(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

// Hands over the bytes unwiped; the caller must now wipe and free them.
unsigned char *SecretBuffer::Release() {
  unsigned char *p = data_;
  data_ = nullptr;
  size_ = 0;
  return p;
}

void SecretBuffer::Shrink(std::size_t length) {
  if (length >= size_) return;
  Wipe(data_ + length, size_ - length);
  size_ = length;
}

}  // namespace krynt::keys
