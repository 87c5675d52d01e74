// The cheapest backend there is: every export answers 0 at once, so that a
// measured call costs what the path to it costs.
#define VORNEL_FUNCTION(name, parameters, arguments, results) \
    extern "C" __declspec(dllexport) int __cdecl name() { return 0; }
#include "vornel_functions.h"
#undef VORNEL_FUNCTION
