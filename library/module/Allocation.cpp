// The library's one way to allocate, apart from the rest of its C++
// runtime (CxxRuntime.cpp) so that a test build can put its own in place.
#include <cstdlib>
#include <new>

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return malloc(size ? size : 1);
}
