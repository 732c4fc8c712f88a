// A counting replacement of the global operator new, for the binaries that prove a path
// allocates nothing. Link it (target osmer_counting_new) into such a binary only.
#include "fakes/CountingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Every form of operator new below adds to this, on whichever thread it runs, hence the atomic. It
// is constant-initialised, so allocations made by static initialisers count too.
std::atomic<std::size_t> gAllocations{0};

void* Allocate(std::size_t size) {
  ++gAllocations;
  // malloc(0) may return null, which would read as a failure here, so a request for 0 bytes asks
  // for 1.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* AllocateAligned(std::size_t size, std::align_val_t align) {
  ++gAllocations;
  const std::size_t a = static_cast<std::size_t>(align);
  // aligned_alloc wants a multiple of the alignment, so the size is rounded up: 20 bytes at
  // alignment 16 give 35 / 16 * 16 = 32.
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
// Being noexcept it cannot go through Allocate, whose bad_alloc would end the program; failure
// comes back as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++gAllocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++gAllocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
// free takes memory from malloc and aligned_alloc alike, so all the deletes end here. The count is
// not lowered.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace fakes {
std::size_t AllocationCount() {
  return gAllocations.load();
}
}  // namespace fakes
