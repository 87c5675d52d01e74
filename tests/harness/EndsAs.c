/* A program that ends as its argument says, for the tests of how the suite
   runs programs: "crash" faults on a thread of its own; a number is returned
   as the exit code. "personality" prints its Linux process's personality,
   read through Wine's drive of the Linux root. */
#include <windows.h>
#include <stdio.h>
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
    if (argc == 2 && strcmp(argv[1], "personality") == 0) {
        char flags[32];
        FILE* file = fopen("Z:\\proc\\self\\personality", "r");
        if (!file || !fgets(flags, sizeof flags, file))
            return 1;
        fputs(flags, stdout);
        return 0;
    }
    return argc == 2 ? atoi(argv[1]) : 0;
}
