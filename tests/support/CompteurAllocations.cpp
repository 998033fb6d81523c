#include "CompteurAllocations.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define COMPTER_MALLOC 0
#else
    #define COMPTER_MALLOC 1
#endif

namespace
{
thread_local bool actif = false;
thread_local long compte = 0;

void noter() noexcept
{
    if (actif)
        ++compte;
}
} // namespace

CompteurAllocations::CompteurAllocations()
    : depart (compte),
      actifAvant (actif)
{
    actif = true;
}
CompteurAllocations::~CompteurAllocations() { actif = actifAvant; }
long CompteurAllocations::allocations() const { return compte - depart; }

#if COMPTER_MALLOC
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

extern "C" void* malloc (size_t n)
{
    noter();
    return __libc_malloc (n);
}

extern "C" void* calloc (size_t n, size_t taille)
{
    noter();
    return __libc_calloc (n, taille);
}

extern "C" void* realloc (void* p, size_t n)
{
    noter();
    return __libc_realloc (p, n);
}

extern "C" void* aligned_alloc (size_t alignement, size_t n)
{
    noter();
    return __libc_memalign (alignement, n);
}

extern "C" int posix_memalign (void** p, size_t alignement, size_t n)
{
    noter();
    *p = __libc_memalign (alignement, n);
    return *p == nullptr ? 12 /* ENOMEM */ : 0;
}

// operator new goes through malloc above and is counted there.
#else
namespace
{
void* allouer (std::size_t n)
{
    noter();
    if (auto* p = std::malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t n) { return allouer (n); }
void* operator new[] (std::size_t n) { return allouer (n); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    noter();
    return std::malloc (n == 0 ? 1 : n);
}
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept
{
    noter();
    return std::malloc (n == 0 ? 1 : n);
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#endif
