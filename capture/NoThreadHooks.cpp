#include <windows.h>

// As in the release build: the capture build keeps nothing per thread, so
// MinGW's thread-local support, its storage and its callbacks stay out of
// the image, and the loader may then spare the host's threads their entry
// into it at each start and end. A thread-local variable anywhere in the
// build would bring that support back, and the link would refuse this
// second definition.
extern "C" const PIMAGE_TLS_CALLBACK __dyn_tls_init_callback = nullptr;
