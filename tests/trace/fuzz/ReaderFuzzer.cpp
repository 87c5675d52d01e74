// libFuzzer's entry: any bytes as a trace, through the reader and every verb
// that needs only the trace. Built natively with ASan and UBSan.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Trace.h"
#include "TraceInfo.h"
#include "TraceVerbs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const trace::Trace read = trace::ReadTrace(data, size);
    if (!read.hasSession)
        return 0;
    std::string out;
    trace::Dump(read, false, out);
    trace::Dump(read, true, out);
    trace::Info(read);
    trace::Diff(read, read, true, out);
    return 0;
}
