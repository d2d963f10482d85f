// Buffers that hold clear or wrapped private keys: every one is overwritten
// with zero bytes before it is released.
#pragma once

#include <cstddef>
#include <cstdint>

namespace krynt::keys {

// Zeroes `length` bytes at `p` (a store the compiler keeps) and frees `p`,
// which came from malloc. Null is allowed.
void WipeAndFree(void *p, std::size_t length);

// Zeroes without freeing.
void Wipe(void *p, std::size_t length);

// A malloc'd key buffer that wipes itself when released.
class SecretBuffer {
 public:
  SecretBuffer() = default;
  ~SecretBuffer() { Reset(); }
  SecretBuffer(const SecretBuffer &) = delete;
  SecretBuffer &operator=(const SecretBuffer &) = delete;
  SecretBuffer(SecretBuffer &&other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  SecretBuffer &operator=(SecretBuffer &&other) noexcept {
    if (this != &other) {
      Reset();
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }

  // Releases the old contents and allocates `length` zeroed bytes; false
  // when the allocation fails (the buffer is then empty).
  bool Allocate(std::size_t length);
  void Reset();
  // Hands the bytes over to the caller, who wipes them before freeing.
  unsigned char *Release();
  // Shortens the recorded length (the bytes past it are wiped).
  void Shrink(std::size_t length);

  unsigned char *data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  unsigned char *data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace krynt::keys
