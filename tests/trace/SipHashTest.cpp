// The payload digest against SipHash-2-4's published vectors: key 00..0F,
// messages 00, 01, ... of each length.
#include <gtest/gtest.h>

#include <vector>

#include "SipHash.h"

namespace {

// Runs SipHash24 once for each listed length on a message of bytes 0, 1, 2, ... and compares the
// result with that length's expected digest.
class SipHashVector : public testing::TestWithParam<std::pair<size_t, uint64_t>> {};

TEST_P(SipHashVector, MatchesThePublishedDigest)
{
    // Read little-endian, the two words hold key bytes 00 to 07 and 08 to 0F.
    const trace::SipKey key = {0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull};
    std::vector<uint8_t> message(GetParam().first);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = uint8_t(i);
    EXPECT_EQ(trace::SipHash24(key, message.data(), message.size()), GetParam().second);
}

// Length 0 is empty, 1 is a partial word, 8 is one whole word, and 15 is a whole word plus a
// seven-byte tail.
INSTANTIATE_TEST_SUITE_P(Lengths, SipHashVector,
                         testing::Values(std::make_pair(size_t(0), 0x726FDB47DD0E0E31ull),
                                         std::make_pair(size_t(1), 0x74F839C593DC67FDull),
                                         std::make_pair(size_t(8), 0x93F5F5799A932462ull),
                                         std::make_pair(size_t(15), 0xA129CA6149BE45E5ull)),
                         [](const testing::TestParamInfo<SipHashVector::ParamType>& info) {
                             // Names each instance by its length, as in Bytes15.
                             return "Bytes" + std::to_string(info.param.first);
                         });

}  // namespace
