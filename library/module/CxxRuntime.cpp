// What the library's C++ asks of a runtime, on the C runtime's heap: it
// allocates only with new (std::nothrow) (see Allocation.cpp) and deletes,
// and a class of it with a pure virtual function needs a handler for a call
// that cannot happen. So the image links no C++ runtime, whose exceptions
// would bring their unwinder and, on MinGW, the POSIX thread library with a
// callback of its own in every thread the host starts and ends.
#include <cstdlib>
#include <new>

// The one std::nothrow_t of the image, which `new (std::nothrow)` names.
const std::nothrow_t std::nothrow{};

void operator delete(void* block) noexcept
{
    free(block);
}

void operator delete(void* block, size_t) noexcept
{
    free(block);
}

// Only a base class under construction or destruction could make such a
// call, and none of the library's does.
extern "C" void __cxa_pure_virtual()
{
    abort();
}
