#include <gtest/gtest.h>

#include "tool/core/KnownGear.h"

namespace coretest {
namespace {

using tool::core::KnownGear;

TEST(KnownGear, RecordsWhatWasReadOrSentUntilTheGearIsForgotten) {
  KnownGear known;
  known.setMember(5, 3, true);
  known.setMember(5, 4, false);
  known.setScene(5, 15, 200);
  EXPECT_TRUE(known.groupKnown(5, 3));
  EXPECT_TRUE(known.member(5, 3));
  EXPECT_TRUE(known.groupKnown(5, 4));
  EXPECT_FALSE(known.member(5, 4));
  EXPECT_FALSE(known.groupKnown(5, 2));
  EXPECT_TRUE(known.sceneKnown(5, 15));
  EXPECT_EQ(known.scene(5, 15), 200);
  EXPECT_FALSE(known.allKnown(5));
  for (int i = 0; i < 16; ++i) {
    known.setMember(5, i, false);
    known.setScene(5, i, 0);
  }
  EXPECT_TRUE(known.allKnown(5));
  EXPECT_FALSE(known.groupKnown(4, 3));  // the neighbours know nothing of it
  EXPECT_FALSE(known.groupKnown(6, 3));

  known.forgetAddressed(0x86);  // group 3, direct arc power: names no single gear
  EXPECT_TRUE(known.allKnown(5));
  known.forgetAddressed(11);  // 2 x 5 + 1
  EXPECT_FALSE(known.groupKnown(5, 3));
  EXPECT_FALSE(known.sceneKnown(5, 15));
}

// A number outside the line is refused, never wrapped onto a gear or a group that exists: gear 64
// is not gear 0, group 16 is not group 0. Had it been taken, "Send changes" would skip a frame the
// real gear needs, believing it held the value already.
TEST(KnownGear, AnAddressGroupOrSceneOutsideTheLineIsNeverKnownAndRecordsNothing) {
  struct Case {
    const char* what;
    int address, number;
    int wrappedAddress, wrappedNumber;  // where the number would land if wrapped
  };
  const Case cases[] = {
      {"address 64", 64, 3, 0, 3},         {"address 127", 127, 3, 63, 3},
      {"address 255", 255, 3, 63, 3},      {"address -1", -1, 3, 63, 3},
      {"group or scene 16", 5, 16, 5, 0},  {"group or scene -1", 5, -1, 5, 15},
      {"group or scene 31", 5, 31, 5, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KnownGear known;
    known.setMember(c.address, c.number, true);
    known.setScene(c.address, c.number, 77);
    EXPECT_FALSE(known.groupKnown(c.address, c.number));
    EXPECT_FALSE(known.member(c.address, c.number));
    EXPECT_FALSE(known.sceneKnown(c.address, c.number));
    EXPECT_EQ(known.scene(c.address, c.number), 0);
    EXPECT_FALSE(known.allKnown(c.address));
    EXPECT_FALSE(known.groupKnown(c.wrappedAddress, c.wrappedNumber));
    EXPECT_FALSE(known.sceneKnown(c.wrappedAddress, c.wrappedNumber));

    // The gear it would land on, known in full, keeps what it holds; forgetting an address
    // outside the line forgets no gear.
    for (int i = 0; i < 16; ++i) {
      known.setMember(c.wrappedAddress, i, false);
      known.setScene(c.wrappedAddress, i, 1);
    }
    known.setMember(c.address, c.number, true);
    known.setScene(c.address, c.number, 77);
    EXPECT_FALSE(known.member(c.wrappedAddress, c.wrappedNumber));
    EXPECT_EQ(known.scene(c.wrappedAddress, c.wrappedNumber), 1);
    if (c.address != c.wrappedAddress) known.forget(c.address);
    EXPECT_TRUE(known.allKnown(c.wrappedAddress));
  }
}

}  // namespace
}  // namespace coretest
