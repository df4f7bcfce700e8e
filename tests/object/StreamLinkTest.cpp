#include "object/StreamLink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace QOR {
namespace {

// Records share one list of IDs. A record that gets more IDs after another record's each
// still reads back its own, in its own order.
TEST(StreamLinkTest, InterleavedRecordsReadBackTheirOwnIDs) {
    std::vector<uint32_t> ids;
    StreamLink a(nullptr, &ids), b(nullptr, &ids), c(nullptr, &ids);
    a.AddLinkID(1);
    a.AddLinkID(2);
    b.AddLinkID(10);
    a.AddLinkID(3);  // a's run moves past b's
    uint32_t* more = b.Extend(2);
    more[0] = 11;
    more[1] = 12;
    a.AddLinkID(4);
    EXPECT_EQ(c.NextLinkID(), 0u);
    EXPECT_EQ(a.GetLinkIDQuantity(), 4);
    EXPECT_EQ(b.GetLinkIDQuantity(), 3);
    for (uint32_t expected : {1u, 2u, 3u, 4u}) EXPECT_EQ(a.NextLinkID(), expected);
    for (uint32_t expected : {10u, 11u, 12u}) EXPECT_EQ(b.NextLinkID(), expected);
    // Once all are read, 0: no object.
    EXPECT_EQ(a.NextLinkID(), 0u);
    EXPECT_EQ(b.NextLinkID(), 0u);
}

}  // namespace
}  // namespace QOR
