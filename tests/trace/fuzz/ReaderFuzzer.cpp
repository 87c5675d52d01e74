// libFuzzer's entry: any bytes as a trace, through the reader and every verb
// that needs only the trace. Built natively with ASan and UBSan.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ChromeExport.h"
#include "TimelineData.h"
#include "Trace.h"
#include "TraceInfo.h"
#include "TraceVerbs.h"

namespace {

void Exercise(const uint8_t* data, size_t size)
{
    const trace::Trace read = trace::ReadTrace(data, size);
    if (!read.hasSession)
        return;
    std::string out;
    trace::Dump(read, false, out);
    trace::Dump(read, true, out);
    trace::Info(read);
    trace::Diff(read, read, true, out);
    trace::ChromeExport(read);
    trace::TimelineJson(read);
}

// The same bytes with each block's checksum made right, so that mutations
// reach the block contents' parsing rather than stopping at the checksum.
std::vector<uint8_t> WithChecksumsMended(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> mended(data, data + size);
    for (size_t at = trace::preambleSize; at + trace::blockHeadSize <= size;) {
        const uint32_t body = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                              uint32_t(data[at + 3]) << 24;
        if (body < trace::minBodySize || body > trace::maxBodySize || size - at < 4 + body + trace::blockTailSize)
            break;
        const uint32_t crc = trace::Crc32(mended.data() + at, 4 + body);
        for (int i = 0; i < 4; ++i)
            mended[at + 4 + body + i] = uint8_t(crc >> (8 * i));
        at += 4 + body + trace::blockTailSize;
    }
    return mended;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Exercise(data, size);
    const std::vector<uint8_t> mended = WithChecksumsMended(data, size);
    Exercise(mended.data(), mended.size());
    return 0;
}
