/* Overruns a local array, as a bug would, in a program built as every
   shipped PE is: the stack protection must end the process on return from
   the smashing function, before the overwritten return address is used.
   Exit code 0 would mean the overrun went unseen. */
#include <stddef.h>

/* Not inlined, so that its frame and canary are its own. The stores are
   volatile: an overrun is undefined, and a compiler would drop them. */
__attribute__((noinline)) static int Overrun(const char* text, size_t length)
{
    char buffer[16];
    volatile char* out = buffer;
    for (size_t i = 0; i < length; ++i) /* past the buffer when length > 16 */
        out[i] = text[i];
    return out[0];
}

int main(int argc, char** argv)
{
    static const char text[64] = "sixty-four bytes where sixteen fit, over the canary and beyond";
    (void)argv;
    /* argc keeps the length unknown to the compiler. */
    Overrun(text, (size_t)argc * 48);
    return 0;
}
