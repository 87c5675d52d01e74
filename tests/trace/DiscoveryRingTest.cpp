// The ring of watched discoveries tells the ids it handed out from any
// other context a backend may pass, even once an id's slot went to a later
// discovery: the capture build gives a call with a context of the backend's
// own to the one discovery running, and never a call of an earlier one.
#include <gtest/gtest.h>

#include "DiscoveryRing.h"

namespace {

TEST(DiscoveryRing, KnowsTheIdsItHandedOutFromEveryOtherContext)
{
    DiscoveryRing<int> ring;
    const uint32_t first = ring.Take(nullptr, nullptr)->id;
    ring.Free(first);
    uint32_t last = 0;
    for (uint32_t i = 0; i < DiscoveryRing<int>::slotCount; ++i) {
        last = ring.Take(nullptr, nullptr)->id;
        ring.Free(last);
    }
    ASSERT_EQ(ring.Find(first), nullptr) << "the first id's slot went to a later discovery";
    const struct {
        const char* what;
        uint32_t id;
        bool issued;
    } rows[] = {
        {"the first id, its slot taken since", first, true},
        {"the last id", last, true},
        {"the next generation's id, not handed out yet", last + DiscoveryRing<int>::slotCount, false},
        {"0", 0, false},
        {"a backend's own context", 0x0BAD0000u, false},
        {"a place without a generation", 5, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ring.Issued(row.id), row.issued) << row.what;
}

}  // namespace
