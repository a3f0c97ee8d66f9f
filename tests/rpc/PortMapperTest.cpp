// The port mapper's program over its mappings: GETPORT, DUMP, NULL, and SET and UNSET refused.
#include "rpc/PortMapper.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rpc/RpcMessage.h"
#include "tests/rpc/HexBytes.h"

namespace rpc {
namespace {

using testing::hexBytes;
using testing::hexText;

// Sends whole call messages through serveCall to a port mapper with two mappings and compares the
// results as hex. Each row is encoded by callMessage, dispatched, and unwrapped by
// acceptedResults. A missing reply and a reply without accepted results both come back as nullopt,
// so a row cannot tell them apart. The two mappings differ in every field.
PortMapper mapperOfCoreChannel() {
  return PortMapper({{0x0607AF, 1, IpProtocolTcp, 40001}, {100000, 2, IpProtocolUdp, 111}});
}

// The results of one call, as hex; nothing when it was refused.
std::optional<std::string> resultsOf(PortMapper& mapper, PortMapperProcedure procedure,
                                     const std::string& arguments) {
  // The 9 here is the transaction id and has to match the one given to acceptedResults below, or
  // every row would look refused.
  const Bytes call = callMessage(CallHeader{9, RpcVersion, PortMapperProgram, PortMapperVersion,
                                            static_cast<std::uint32_t>(procedure)},
                                 hexBytes(arguments));
  Program* programs[] = {&mapper};
  const Served served = serveCall(call, programs, CallContext{});
  if (!served.reply) {
    return std::nullopt;
  }
  const auto results = acceptedResults(*served.reply, 9);
  if (!results) {
    return std::nullopt;
  }
  return hexText(*results);
}

TEST(PortMapper, AnswersGetPortDumpAndNullAndRefusesChanges) {
  struct Case {
    const char* name;
    PortMapperProcedure procedure;
    const char* arguments;
    std::optional<std::string> results;
  };
  // DUMP puts a 1 before each mapping and a 0 after the last: 000186a0 00000002 00000011 0000006f
  // is program 100000, version 2, UDP (17), port 111. The core channel's port 40001 is 0x9c41.
  const Case cases[] = {
      {"NULL", PortMapperProcedure::Null, "", ""},
      {"GETPORT of the core channel", PortMapperProcedure::GetPort,
       "000607af 00000001 00000006 00000000", "00009c41"},
      {"GETPORT with a port asked: ignored", PortMapperProcedure::GetPort,
       "000607af 00000001 00000006 00000457", "00009c41"},
      {"GETPORT of the core channel on UDP: 0", PortMapperProcedure::GetPort,
       "000607af 00000001 00000011 00000000", "00000000"},
      {"GETPORT of another version: 0", PortMapperProcedure::GetPort,
       "000607af 00000002 00000006 00000000", "00000000"},
      {"GETPORT of another program: 0", PortMapperProcedure::GetPort,
       "000186a3 00000003 00000006 00000000", "00000000"},
      {"GETPORT cut short: garbage", PortMapperProcedure::GetPort, "000607af 00000001",
       std::nullopt},
      {"DUMP", PortMapperProcedure::Dump, "",
       "00000001 000607af 00000001 00000006 00009c41 "
       "00000001 000186a0 00000002 00000011 0000006f 00000000"},
      {"SET: false", PortMapperProcedure::Set, "20000000 00000001 00000006 00000457", "00000000"},
      {"UNSET: false", PortMapperProcedure::Unset, "000607af 00000001 00000006 00000000",
       "00000000"},
      {"CALLIT: not served", PortMapperProcedure::CallIt, "000607af 00000001 0000000a 00000000",
       std::nullopt},
  };
  for (const Case& c : cases) {
    // A new mapper for each row keeps SET and UNSET from reaching the rows after them.
    PortMapper mapper = mapperOfCoreChannel();
    EXPECT_EQ(resultsOf(mapper, c.procedure, c.arguments),
              c.results ? std::optional(hexText(hexBytes(*c.results))) : std::nullopt)
        << c.name;
  }
}

}  // namespace
}  // namespace rpc
