#include "protocol/GeneratorIdentity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct IdentityCase {
  std::string name;
  std::uint16_t vendorId;
  std::uint16_t productId;
  std::u16string productName;
  bool matches;
};

const std::vector<IdentityCase> IdentityCases = {
    {"Lowercase", 0x1234, 0x0003, u"quorvel", true},
    {"CapitalsLowered", 0x1234, 0x0003, u"QUORVEL DDS", true},
    {"InsideAWord", 0x1234, 0x0003, u"SUPERQUORVELGEN", true},
    {"MixedCase", 0x1234, 0x0003, u"Gen QuOrVeL 2", true},
    {"WordMissing", 0x1234, 0x0003, u"Tivolan DDS", false},
    {"Empty", 0x1234, 0x0003, u"", false},
    {"WordCut", 0x1234, 0x0003, u"quorve l", false},
    // Only ASCII capitals are lowered: a fullwidth Q stays what it is.
    {"NonAsciiCapitalNotLowered", 0x1234, 0x0003, u"\uFF31uorvel", false},
    {"AccentedNotFolded", 0x1234, 0x0003, u"quorvél", false},
    {"OtherVendor", 0x1235, 0x0003, u"Quorvel", false},
    {"OtherProduct", 0x1234, 0x0004, u"Quorvel", false},
    {"IdsSwapped", 0x0003, 0x1234, u"Quorvel", false},
};

class IdentityTable : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityTable, IdsAndProductWordBothDecide) {
  const IdentityCase& c = GetParam();
  EXPECT_EQ(IsGeneratorIdentity(c.vendorId, c.productId, c.productName), c.matches);
  EXPECT_EQ(HasGeneratorIds(c.vendorId, c.productId), c.vendorId == 0x1234 && c.productId == 3);
}

INSTANTIATE_TEST_SUITE_P(GeneratorIdentity, IdentityTable, ::testing::ValuesIn(IdentityCases),
                         [](const auto& info) { return info.param.name; });

TEST(GeneratorIdentity, TheMadeUpProductNameMatchesAndCarriesACapital) {
  const std::u16string wide = GeneratorProductName(u" Tivolan DDS");
  EXPECT_EQ(wide, u"Quorvel Tivolan DDS");
  EXPECT_TRUE(ProductNameHasGeneratorTag(wide));
  EXPECT_EQ(GeneratorProductName(std::string_view(" Tivolan")), "Quorvel Tivolan");
}

}  // namespace
