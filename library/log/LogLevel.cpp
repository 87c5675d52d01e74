#include "LogLevel.h"

// Printed level names indexed by LogLevel, each padded to five characters.
const char levelNames[levelCount][7] = {
    "TRACE", "DEBUG", "INFO ", "WARN ", "ERROR", "FATAL", "NONE ",
};
