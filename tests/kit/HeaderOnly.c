/* vornel.h on its own, as any host's first include: built warning-free as
   C89, C99, C++98 and C++17, by MinGW's gcc and by clang for the Microsoft
   ABI. */
#include "vornel.h"

PFN_BT_Init initFunction = 0;

const char* NameOfNoBackend(void)
{
    return BT_ResultName(BT_ERROR_NO_BACKEND);
}
