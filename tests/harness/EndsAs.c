/* A program that ends as its argument says, for the tests of how the suite
   runs programs: "crash" faults on a thread of its own; a number is returned
   as the exit code. */
#include <windows.h>
#include <stdlib.h>
#include <string.h>

static DWORD WINAPI Fault(void* unused)
{
    (void)unused;
    *(volatile int*)0 = 1;
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "crash") == 0) {
        HANDLE thread = CreateThread(NULL, 0, Fault, NULL, 0, NULL);
        WaitForSingleObject(thread, INFINITE);
        return 0; /* never reached: the fault ends the process */
    }
    return argc == 2 ? atoi(argv[1]) : 0;
}
