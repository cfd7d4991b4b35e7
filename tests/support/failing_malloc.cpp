// An allocation hook loaded by LD_PRELOAD into any built program: it fails
// one chosen call of malloc (calloc, realloc and aligned_alloc count as
// calls of malloc) or of operator new, as a memory that runs short for a
// moment does, and can write how many calls a run made:
//   TAVRIN_FAIL_MALLOC_AT=N   the N-th call of malloc (from 1) gives NULL
//   TAVRIN_FAIL_NEW_AT=N      the N-th operator new throws std::bad_alloc
//                             (the nothrow form gives nullptr)
//   TAVRIN_ALLOCATION_COUNTS=FILE  at the end: "MALLOCS NEWS\n" into FILE
// The real allocator is glibc's own (__libc_malloc and its kin), so the hook
// itself never allocates; operator new goes through the hooked malloc, so a
// failed malloc reaches it as well.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

long gMallocs = 0;
long gNews = 0;
long gFailMallocAt = -1;  // -1: not read yet; 0: never
long gFailNewAt = -1;

long fromEnvironment(const char* name) {
  const char* value = std::getenv(name);  // getenv does not allocate
  return value ? std::atol(value) : 0;
}

bool mallocFails() {
  if (gFailMallocAt < 0) gFailMallocAt = fromEnvironment("TAVRIN_FAIL_MALLOC_AT");
  return ++gMallocs == gFailMallocAt;
}

bool newFails() {
  if (gFailNewAt < 0) gFailNewAt = fromEnvironment("TAVRIN_FAIL_NEW_AT");
  return ++gNews == gFailNewAt;
}

void appendNumber(char* text, std::size_t& length, long number) {
  char digits[24];
  int count = 0;
  do digits[count++] = static_cast<char>('0' + number % 10);
  while ((number /= 10) > 0);
  while (count > 0) text[length++] = digits[--count];
}

// The counts at the end of the process (exit, or return from main).
struct CountsAtEnd {
  ~CountsAtEnd() {
    const char* path = std::getenv("TAVRIN_ALLOCATION_COUNTS");
    if (!path) return;
    char text[64];
    std::size_t length = 0;
    appendNumber(text, length, gMallocs);
    text[length++] = ' ';
    appendNumber(text, length, gNews);
    text[length++] = '\n';
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (::write(fd, text, length) < 0) {
    }
    ::close(fd);
  }
} gCountsAtEnd;

void* newOrNull(std::size_t size) {
  if (newFails()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (mallocFails()) return nullptr;
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  if (mallocFails()) return nullptr;
  return __libc_calloc(count, size);
}
void* realloc(void* old, std::size_t size) {
  if (mallocFails()) return nullptr;
  return __libc_realloc(old, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  if (mallocFails()) return nullptr;
  return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  if (mallocFails()) return nullptr;
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (mallocFails()) return ENOMEM;
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) { __libc_free(p); }

}  // extern "C"

void* operator new(std::size_t size) {
  void* p = newOrNull(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  void* p = newOrNull(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return newOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return newOrNull(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
