// Two daemons on one machine, each with its own serial number, announce names of their own.
#include "scpid/ServiceName.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceName, CarriesTheSerialNumberWhereOneIsChosen) {
  EXPECT_EQ(announcedServiceName("bench-pc", std::nullopt), "Tivolan DDS generator on bench-pc");
  EXPECT_EQ(announcedServiceName("bench-pc", "TV-0042"),
            "Tivolan DDS generator TV-0042 on bench-pc");
  EXPECT_NE(announcedServiceName("bench-pc", "TV-0042"),
            announcedServiceName("bench-pc", "TV-0043"));
}

}  // namespace
