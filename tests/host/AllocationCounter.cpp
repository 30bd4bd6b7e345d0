#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>

// Under a sanitizer the run-time owns malloc, and calls it before this
// program's thread-local storage exists: no counter there.
#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define MURMORA_UNDER_SANITIZER 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define MURMORA_UNDER_SANITIZER 1
#endif

#if defined(__linux__) && defined(__GLIBC__) && ! defined(MURMORA_UNDER_SANITIZER)

extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);

#include <execinfo.h>
#include <unistd.h>

namespace
{
thread_local bool counting = false;
thread_local long count = 0;

// MURMORA_ALLOCATION_TRACE=1 prints where the first few counted allocations come from.
void traceAllocation() noexcept
{
    static const bool wanted = std::getenv ("MURMORA_ALLOCATION_TRACE") != nullptr;
    if (! wanted || count > 3)
        return;
    counting = false;
    void* frames[24];
    const int n = backtrace (frames, 24);
    backtrace_symbols_fd (frames, n, STDERR_FILENO);
    (void) ! write (STDERR_FILENO, "----\n", 5);
    counting = true;
}

inline void note() noexcept
{
    if (counting)
    {
        ++count;
        traceAllocation();
    }
}
} // namespace

// Replacing malloc in the executable also replaces it for the loaded plug-in
// and for operator new, so every allocation on the audio thread is seen.
extern "C" void* malloc (std::size_t size)
{
    note();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t n, std::size_t size)
{
    note();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    note();
    return __libc_realloc (p, size);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    note();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

namespace allocationcounter
{
bool isAvailable() { return true; }
void start() { count = 0; counting = true; }
long stop() { counting = false; return count; }
} // namespace allocationcounter

#else

namespace allocationcounter
{
bool isAvailable() { return false; }
void start() {}
long stop() { return 0; }
} // namespace allocationcounter

#endif
