#include "CompteurAllocations.h"

#include <cstdlib>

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
// The sanitizer owns malloc and operator new; it tells of every allocation it makes, through
// either of them. (GCC's runtimes have the hook; only clang's installs its header.)
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace
{
void surAllocation (const volatile void*, size_t) { noter(); }
void surLiberation (const volatile void*) {}

const int installation = __sanitizer_install_malloc_and_free_hooks (surAllocation, surLiberation);
} // namespace
#endif
