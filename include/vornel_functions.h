/*
 * vornel_functions.h - the eighteen functions of vornel.h, as one table.
 *
 * Include vornel.h, not this file: vornel.h declares every function from it.
 * A program that needs all eighteen at once (a backend's exports, a table of
 * pointers bound with GetProcAddress) may expand it too: define
 * VORNEL_FUNCTION(name, parameters, arguments, results), include this file,
 * and #undef it:
 *   parameters  the parenthesised parameter list;
 *   arguments   the same names, passed on in order as a call passes them;
 *   results     every result the function may answer, parenthesised. Any
 *               other is the backend's fault, and the checked Vornel.dll
 *               reports it. BT_Exit answers these only as the last user
 *               leaves; before that it answers the count of users left.
 * The rows run in the library's own order, BT_Init first and BT_Exit last.
 * No include guard: it is meant to be expanded once per use.
 */

/* Loads and starts a backend; counted, so each call needs its BT_Exit.
   Not alongside any other call. */
VORNEL_FUNCTION(BT_Init, (void), (), (BT_OK, BT_ERROR_NO_BACKEND))

/* Pairs with device using pin (zero-terminated, 1 to 16 characters).
   BT_OK also when already paired; BT_ERROR_AUTH_FAILED on a wrong PIN. */
VORNEL_FUNCTION(BT_Pair, (BT_ADDR device, const char* pin), (device, pin),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT, BT_ERROR_NOT_FOUND, BT_ERROR_AUTH_FAILED))

/* Forgets the pairing with device; BT_ERROR_NOT_PAIRED when there is none. */
VORNEL_FUNCTION(BT_UnPair, (BT_ADDR device), (device),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT, BT_ERROR_NOT_FOUND, BT_ERROR_NOT_PAIRED))

/* Fills *radio with the local radio. */
VORNEL_FUNCTION(BT_QueryRadio, (BT_RADIO_INFO* radio), (radio),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT))

/* Blocking discovery: fills up to capacity records of devices and sets *count
   to the number found. BT_ERROR_MORE_DATA when that exceeds capacity (the
   first capacity records are filled); devices may be NULL when capacity is 0. */
VORNEL_FUNCTION(BT_ListDevices, (BT_DEVICE_INFO* devices, int capacity, int* count), (devices, capacity, count),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT, BT_ERROR_BUSY, BT_ERROR_MORE_DATA))

/* Starts discovery on a backend thread and returns at once; results reach
   callback with context. BT_ERROR_BUSY while a discovery is running. */
VORNEL_FUNCTION(BT_ListDevicesAsync, (BT_DEVICE_CALLBACK callback, void* context), (callback, context),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT, BT_ERROR_BUSY))

/* Cancels the running discovery and returns once its final callback has
   returned. BT_ERROR_NOT_FOUND when none is running; BT_ERROR_BUSY from a
   device callback, which would wait for itself. */
VORNEL_FUNCTION(BT_CancelListDevicesAsync, (void), (),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_NOT_FOUND, BT_ERROR_BUSY))

/* Fills *info with what is known of device. */
VORNEL_FUNCTION(BT_QueryDevice, (BT_ADDR device, BT_DEVICE_INFO* info), (device, info),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT, BT_ERROR_NOT_FOUND))

/* Lists the services of device, with the array rules of BT_ListDevices. */
VORNEL_FUNCTION(BT_ListServices, (BT_ADDR device, BT_SERVICE_INFO* services, int capacity, int* count),
                (device, services, capacity, count),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT, BT_ERROR_NOT_FOUND, BT_ERROR_MORE_DATA))

/* Fills *service with the service of class uuid (a BT_SERVICE_ value) on device. */
VORNEL_FUNCTION(BT_QueryService, (BT_ADDR device, unsigned short uuid, BT_SERVICE_INFO* service),
                (device, uuid, service),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT, BT_ERROR_NOT_FOUND))

/* Opens a serial connection to one of a paired device's SPP channels (1 to
   30) and sets *connection to its handle (positive, never reused). */
VORNEL_FUNCTION(BT_SPP_Connect, (BT_ADDR device, int channel, int* connection), (device, channel, connection),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT, BT_ERROR_NOT_FOUND, BT_ERROR_NOT_PAIRED, BT_ERROR_BUSY))

/* Queues length bytes of data on connection; *sent says how many were taken,
   fewer than length when the connection's buffer is full. */
VORNEL_FUNCTION(BT_SPP_SendData, (int connection, const void* data, int length, int* sent),
                (connection, data, length, sent),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT, BT_ERROR_NOT_FOUND))

/* Takes up to capacity received bytes into buffer without waiting; *received
   says how many, 0 when nothing is pending. */
VORNEL_FUNCTION(BT_SPP_RecvData, (int connection, void* buffer, int capacity, int* received),
                (connection, buffer, capacity, received),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT, BT_ERROR_NOT_FOUND))

/* Closes connection; the handle is invalid afterwards. */
VORNEL_FUNCTION(BT_SPP_Disconnect, (int connection), (connection),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT, BT_ERROR_NOT_FOUND))

/* Dials number (digits, '+', '*', '#') through a paired device's DUN service.
   One link at a time: BT_ERROR_BUSY while one is up. */
VORNEL_FUNCTION(BT_DUN_Dialup, (BT_ADDR device, const char* number), (device, number),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT, BT_ERROR_NOT_FOUND, BT_ERROR_NOT_PAIRED, BT_ERROR_BUSY))

/* Hangs up the DUN link through device; BT_ERROR_NOT_CONNECTED when none is up. */
VORNEL_FUNCTION(BT_DUN_Hangup, (BT_ADDR device), (device),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT, BT_ERROR_NOT_FOUND, BT_ERROR_NOT_CONNECTED))

/* Pushes the file at path to device's OPP service and sets *bytesSent to
   the bytes sent, the whole file on BT_OK. */
VORNEL_FUNCTION(BT_OPP_SendFile, (BT_ADDR device, const wchar_t* path, unsigned int* bytesSent),
                (device, path, bytesSent),
                (BT_OK, BT_ERROR_NOT_READY, BT_ERROR_INVALID_ARGUMENT, BT_ERROR_NOT_FOUND, BT_ERROR_NOT_PAIRED, BT_ERROR_BUSY, BT_ERROR_FILE))

/* Ends one BT_Init. Until the last user leaves it answers the count that
   remains (negative after more BT_Exit than BT_Init calls); the last call
   reaches the backend, which ends a running discovery and every link, stays
   loaded, and answers its result, BT_OK. Not alongside any other call. */
VORNEL_FUNCTION(BT_Exit, (void), (), (BT_OK))
