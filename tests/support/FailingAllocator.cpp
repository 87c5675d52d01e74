// Linked into a test build of the library only, in place of its own
// allocation: the allocation numbered by VORNEL_TEST_FAIL_ALLOCATION fails,
// as when memory runs out.
#include <windows.h>

#include <cstdlib>
#include <new>

namespace {

// Read while the image's static objects are made, before DllMain makes the
// first allocation.
const int failing = [] {
    char value[16];
    return GetEnvironmentVariableA("VORNEL_TEST_FAIL_ALLOCATION", value, sizeof value) ? atoi(value) : 0;
}();
int made = 0;

}  // namespace

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return ++made == failing ? nullptr : malloc(size ? size : 1);
}
