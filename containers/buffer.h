// A growable array of plain values for engine-internal working data, owned by
// the object and released with it. It allocates through the engine's
// allocation layer, so failure injection reaches it, and reports exhausted
// memory through its return values instead of throwing.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "containers/alloc.h"

namespace mvr {

template <class T>
class Buffer {
  static_assert(std::is_trivially_copyable_v<T>, "Buffer holds plain values");

 public:
  Buffer() = default;
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
  ~Buffer() { mem_free(data_); }

  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T *data() { return data_; }
  const T *data() const { return data_; }
  T &operator[](uint32_t i) { return data_[i]; }
  const T &operator[](uint32_t i) const { return data_[i]; }
  T *begin() { return data_; }
  T *end() { return data_ + size_; }
  const T *begin() const { return data_; }
  const T *end() const { return data_ + size_; }

  // Room for at least n values; false when memory runs out (nothing changes).
  bool reserve(uint32_t n) {
    if (n <= capacity_) return true;
    auto *grown = static_cast<T *>(mem_realloc(data_, sizeof(T) * static_cast<size_t>(n)));
    if (!grown) return false;
    data_ = grown;
    capacity_ = n;
    return true;
  }

  // n values, those added set to `fill`; false when memory runs out.
  bool resize(uint32_t n, const T &fill = T{}) {
    if (!reserve(n)) return false;
    for (uint32_t i = size_; i < n; ++i) data_[i] = fill;
    size_ = n;
    return true;
  }

  // Appends v, doubling the capacity when full; false when memory runs out.
  bool push(const T &v) {
    if (size_ == capacity_ && (capacity_ > 0x7FFFFFFFu || !reserve(capacity_ < 8 ? 8 : capacity_ * 2))) return false;
    data_[size_++] = v;
    return true;
  }

  void clear() { size_ = 0; }

  // Gives the memory back; the buffer is empty afterwards.
  void release() {
    mem_free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  T *data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace mvr
