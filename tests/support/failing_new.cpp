// An allocation hook for tests of exhausted memory: linked into a build of
// the program, it counts every operator new and, from the call that
// TAVRIN_FAIL_ALLOCATION_FROM names on (counted from 1), fails each one, as
// memory that stays exhausted does. Without the variable nothing fails.
#include <cstdlib>
#include <new>

namespace {

long gCalls = 0;
long gFailFrom = -1;  // -1: not read yet; 0: never fail

bool shouldFail() {
  if (gFailFrom < 0) {
    const char* from = std::getenv("TAVRIN_FAIL_ALLOCATION_FROM");
    gFailFrom = from ? std::atol(from) : 0;
  }
  ++gCalls;
  return gFailFrom > 0 && gCalls >= gFailFrom;
}

void* allocate(std::size_t size) {
  if (shouldFail()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  void* p = allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
