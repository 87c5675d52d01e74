/*
 * vornel.h - the Vornel Bluetooth API, for host applications and backends.
 *
 * Vornel.dll exports the eighteen functions declared below, each documented
 * in its row of vornel_functions.h. It does no Bluetooth work
 * itself: BT_Init loads the first of QUENDA.DLL, MIRTEL.DLL and Sorvik.DLL
 * whose own BT_Init answers BT_OK, and every later call goes to that backend
 * with its arguments and result untouched. The parameter lists are therefore
 * a contract between host and backend; the library adds only the results
 * BT_ERROR_NO_BACKEND and BT_ERROR_NOT_READY.
 *
 * Threading: call BT_Init first. A call made before the first BT_Init is a
 * misuse, which the checked build reports; Vornel.dll answers it
 * BT_ERROR_NOT_READY and does nothing else, as it answers every call after a
 * BT_Init that answered BT_ERROR_NO_BACKEND. No call may run alongside
 * BT_Init or BT_Exit: the first BT_Init must return before any other call
 * is made, and neither may start while another call is inside the library.
 * Between them every function may be called from any thread; a backend
 * serialises its own state.
 *
 * Misuse: the checked build, bin/<edition>/checked/Vornel.dll, is this
 * library with every call checked against the rules of this header; put it
 * beside a host in development, and the host's log names each misuse.
 *
 * Text: names are narrow, zero-terminated, in the ANSI code page. Records and
 * counts are written on BT_OK (and BT_ERROR_MORE_DATA) only.
 *
 * Counting: each BT_Init that answers BT_OK counts one user and needs one
 * BT_Exit. One that answers BT_ERROR_NO_BACKEND counts nothing and needs no
 * BT_Exit. BT_Exit answers the number of users left, which can read like a
 * result code (1 also reads as BT_ERROR_NO_BACKEND): test it with < 0 and
 * == 0, not != BT_OK. The last BT_Exit answers the backend's own result. An
 * unbalanced BT_Exit drives the count below zero, and that is not repaired:
 * until BT_Init calls bring it back up, the count stays off.
 *
 * The log: Vornel.dll writes one beside the host, at the host's full path
 * and "-Vornel.log", shared whole-line by every process of that host. The
 * host gets none when that path is over 260 UTF-16 units, has a character
 * with no exact form in the ANSI code page, or needs more than 255 bytes in
 * it; VornelInfo.exe --host tells.
 *
 * Where the backends come from: BT_Init loads them by bare name, so the
 * platform's ordinary DLL search decides, and it includes the current
 * directory. Ship backends in the application's directory or a system
 * directory, and check a host's directory with VornelInfo.exe.
 *
 * Editions: Vornel.dll comes for 32-bit x86, x64 and ARM64 hosts; a host
 * loads the one of its own architecture, and that one loads backends of the
 * same. This header serves all three, as C89, C99, or C++98 and later; its
 * records have one layout on all three, whatever packing and compiler a
 * host uses: every field sits at its natural alignment and no padding is
 * left implicit.
 *
 * Building: MinGW hosts link with -lVornel (lib/<edition>/libVornel.dll.a);
 * C++ hosts add -static, so that no runtime DLL of MinGW's (libstdc++,
 * libgcc, libwinpthread) must ship beside them. ARM64 hosts build with
 * clang and lld on MinGW-w64's ARM64 runtime (an llvm-mingw toolchain,
 * whose clang has compiler-rt, libunwind and libc++ as its defaults; a
 * stock clang needs -rtlib=compiler-rt -unwindlib=libunwind, and
 * -stdlib=libc++ for C++). MSVC hosts link lib/<edition>/Vornel.lib.
 */
#ifndef VORNEL_H
#define VORNEL_H

#include <stddef.h> /* wchar_t, from the compiler itself */

/* The version of this header, and of the Vornel.dll it goes with. */
#define VORNEL_VERSION_MAJOR 1
#define VORNEL_VERSION_MINOR 0
#define VORNEL_VERSION_PATCH 0
#define VORNEL_VERSION_BUILD 1

#ifdef VORNEL_BACKEND
/* A backend module exports the same functions under the same names. */
#define VORNEL_API __declspec(dllexport)
#else
#define VORNEL_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Declares function `name` with its parameter list, and PFN_<name>, the type
   of a pointer to it, for hosts that load the library with LoadLibrary and
   find the functions with GetProcAddress. */
#define VORNEL_DECLARE(name, parameters)           \
    typedef int(__cdecl* PFN_##name) parameters; \
    VORNEL_API int __cdecl name parameters;

/* Results. 1 and 3 come from Vornel.dll itself; all others from the backend. */
#define BT_OK                     0  /* done */
#define BT_ERROR_NO_BACKEND       1  /* BT_Init: no backend could be started */
#define BT_ERROR_INVALID_ARGUMENT 2  /* a null pointer, bad size or malformed value */
#define BT_ERROR_NOT_READY        3  /* no backend is loaded, or it lacks this function */
#define BT_ERROR_NOT_FOUND        4  /* no such device, service, connection or discovery */
#define BT_ERROR_NOT_PAIRED       5  /* the device must be paired first */
#define BT_ERROR_BUSY             6  /* already running, connected or dialled up */
#define BT_ERROR_NOT_CONNECTED    7  /* no DUN link to hang up */
#define BT_ERROR_MORE_DATA        8  /* the array was too small; the count says how many */
#define BT_ERROR_CANCELLED        9  /* discovery was cancelled (callback status only) */
#define BT_ERROR_AUTH_FAILED     10  /* the PIN was refused */
#define BT_ERROR_FILE            11  /* the file could not be opened or read */

/* Service classes, as 16-bit UUIDs. */
#define BT_SERVICE_SPP 0x1101u /* Serial Port */
#define BT_SERVICE_DUN 0x1103u /* Dial-Up Networking */
#define BT_SERVICE_OPP 0x1105u /* Object Push */

#define BT_NAME_SIZE 64 /* bytes of every name field, terminator included */

/* A device address: the 48 bits in the low six bytes, most significant first
   when written as 00:1A:7D:00:00:01. Higher bits set make it invalid. */
#if defined(__GNUC__) || defined(__clang__)
/* C89 and C++98 know no long long by name, and -pedantic says so even
   under __extension__ in C++; the one type that spells it is exempted. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wlong-long"
typedef unsigned long long BT_ADDR;
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
typedef unsigned __int64 BT_ADDR;
#else
typedef unsigned long long BT_ADDR;
#endif

typedef struct BT_RADIO_INFO {
    BT_ADDR address;
    char name[BT_NAME_SIZE];
    unsigned int classOfDevice;   /* 24-bit class of device */
    unsigned short manufacturer;  /* company identifier */
    unsigned char hciVersion;     /* core specification version code */
    unsigned char discoverable;   /* 1 when other devices can find this radio */
} BT_RADIO_INFO;

typedef struct BT_DEVICE_INFO {
    BT_ADDR address;
    char name[BT_NAME_SIZE];
    unsigned int classOfDevice;
    int paired; /* 1 when paired with the local radio */
} BT_DEVICE_INFO;

typedef struct BT_SERVICE_INFO {
    unsigned short uuid;  /* a BT_SERVICE_ value */
    unsigned char channel; /* RFCOMM channel, 1 to 30 */
    char name[BT_NAME_SIZE];
    unsigned char reserved; /* 0; keeps the size 68 under any packing */
} BT_SERVICE_INFO;

/* Called once per device found (status BT_OK, device valid for the call's
   length only), then once more with device NULL and status BT_OK when
   discovery completed or BT_ERROR_CANCELLED when it was cancelled. The
   discovery has ended when that final call is made, so a new one may be
   started from it. Runs on a backend thread; a cancel from a device call
   answers BT_ERROR_BUSY. When BT_Exit or BT_CancelListDevicesAsync ends a
   running discovery, the final call's status is BT_ERROR_CANCELLED. A device
   call must not make the last BT_Exit (the one that reaches the backend):
   the backend cannot wait there for the discovery it is running, so its
   final call would come after BT_Exit returned. Return from the device call
   first; the checked build reports it. The final call may make it, as the
   discovery has ended by then. */

/* The records' layout, which no packing or compiler changes, held here: a
   compiler that laid them out otherwise would build a host that misreads
   every record, so it stops at this line instead. */
typedef char vornel_records_have_their_one_layout[(sizeof(BT_SERVICE_INFO) == 68 && sizeof(BT_RADIO_INFO) == 80 &&
                                                   sizeof(BT_DEVICE_INFO) == 80 &&
                                                   offsetof(BT_SERVICE_INFO, name) == 3)
                                                      ? 1
                                                      : -1];

typedef void(__cdecl* BT_DEVICE_CALLBACK)(const BT_DEVICE_INFO* device, int status, void* context);

/* The eighteen functions, each with what it does and what it may answer,
   are the rows of vornel_functions.h; here each is declared from its row. */
#define VORNEL_FUNCTION(name, parameters, arguments, results) VORNEL_DECLARE(name, parameters)
#include "vornel_functions.h"
#undef VORNEL_FUNCTION

/* The name of a result code, "BT_OK" to "BT_ERROR_FILE", or "unknown". */
#if defined(__cplusplus)
inline
#elif defined(_MSC_VER)
static __inline
#elif defined(__GNUC__)
static __inline__ /* C89 has no inline; GCC and clang take this in any mode */
#else
static
#endif
const char* BT_ResultName(int result)
{
    switch (result) {
    case BT_OK: return "BT_OK";
    case BT_ERROR_NO_BACKEND: return "BT_ERROR_NO_BACKEND";
    case BT_ERROR_INVALID_ARGUMENT: return "BT_ERROR_INVALID_ARGUMENT";
    case BT_ERROR_NOT_READY: return "BT_ERROR_NOT_READY";
    case BT_ERROR_NOT_FOUND: return "BT_ERROR_NOT_FOUND";
    case BT_ERROR_NOT_PAIRED: return "BT_ERROR_NOT_PAIRED";
    case BT_ERROR_BUSY: return "BT_ERROR_BUSY";
    case BT_ERROR_NOT_CONNECTED: return "BT_ERROR_NOT_CONNECTED";
    case BT_ERROR_MORE_DATA: return "BT_ERROR_MORE_DATA";
    case BT_ERROR_CANCELLED: return "BT_ERROR_CANCELLED";
    case BT_ERROR_AUTH_FAILED: return "BT_ERROR_AUTH_FAILED";
    case BT_ERROR_FILE: return "BT_ERROR_FILE";
    default: return "unknown";
    }
}

#ifdef __cplusplus
}
#endif

#endif /* VORNEL_H */
