// A call message in, its reply out: the replies RFC 5531 gives for each way a call can miss,
// byte for byte, over a small program of the test's own.
#include "rpc/RpcServe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rpc/RpcMessage.h"
#include "tests/rpc/HexBytes.h"

namespace rpc {
namespace {

using testing::hexBytes;
using testing::hexText;

// Program 0x20000001 version 3: procedure 1 adds two numbers; procedure 2 waits for the caller's
// own turn.
class Adder final : public Program {
 public:
  // A call has to name this program and version to reach call() below: program 0x20000002 gets
  // PROG_UNAVAIL, and version 4 gets PROG_MISMATCH with 3 as both the lowest and the highest
  // version.
  std::uint32_t number() const override { return 0x20000001; }
  std::uint32_t version() const override { return 3; }
  // Each kind of outcome takes its own way out of serveCall: bytes follow a success status as the
  // results, a refusal becomes the status of an accepted reply, and a deferral gives no reply but
  // sets deferredFor.
  ProcedureOutcome call(std::uint32_t procedure, XdrReader& in,
                        const CallContext& context) override {
    if (procedure == 2) {
      if (context.mayWait) {
        return Deferral{std::chrono::milliseconds(250)};
      }
      // Success without results, so the reply ends right after its status word.
      return Bytes{};
    }
    if (procedure != 1) {
      return Refusal::ProcedureUnavailable;
    }
    const auto a = in.u32();
    const auto b = in.u32();
    // Looking at b is enough: each read needs four bytes, so when too few are left for a, too few
    // are left for b.
    if (!b) {
      return Refusal::GarbageArguments;
    }
    XdrWriter out;
    // Unsigned, so a sum past 32 bits wraps instead of being undefined.
    out.u32(*a + *b);
    return out.take();
  }
};

// xid 0x11 call head of RPC version 2 for program 0x20000001, with AUTH_NONE credentials and
// verifier; then version, procedure and arguments.
std::string callTo(const std::string& versionProcedureArgs) {
  // Version and procedure are two words of eight digits with a space between, 17 characters; the
  // credentials and verifier go in after them. A shorter argument makes substr(17) throw. The
  // missing space at the seam does not matter, as hexBytes drops spaces.
  return "00000011 00000000 00000002 20000001 " + versionProcedureArgs.substr(0, 17) +
         "00000000 00000000 00000000 00000000 " + versionProcedureArgs.substr(17);
}

TEST(RpcServe, AnswersEachCallAsRfc5531Has) {
  // The accepted reply's head: xid, REPLY, MSG_ACCEPTED, AUTH_NONE verifier.
  const std::string accepted = "00000011 00000001 00000000 00000000 00000000 ";
  struct Case {
    const char* name;
    std::string call;
    std::optional<std::string> reply;
  };
  // The AUTH_SYS row has flavour 1 and a body of 8 bytes, which must be stepped over before the
  // verifier and the arguments 2 and 3 are found. The length 0x194 is 404, the next multiple of
  // four above 400.
  const Case cases[] = {
      {"a call served: 2 + 3", callTo("00000003 00000001 00000002 00000003"),
       accepted + "00000000 00000005"},
      {"AUTH_SYS credentials are taken too",
       "00000011 00000000 00000002 20000001 00000003 00000001 00000001 00000008 00000000 "
       "00000000 00000000 00000000 00000002 00000003",
       accepted + "00000000 00000005"},
      {"an unknown program: PROG_UNAVAIL",
       "00000011 00000000 00000002 20000002 00000003 00000001 00000000 00000000 00000000 "
       "00000000",
       accepted + "00000001"},
      {"another version: PROG_MISMATCH 3..3", callTo("00000004 00000001 00000002 00000003"),
       accepted + "00000002 00000003 00000003"},
      {"an unknown procedure: PROC_UNAVAIL", callTo("00000003 00000009 "), accepted + "00000003"},
      {"arguments cut short: GARBAGE_ARGS", callTo("00000003 00000001 00000002"),
       accepted + "00000004"},
      {"RPC version 3: denied, RPC_MISMATCH 2..2",
       "00000011 00000000 00000003 20000001 00000003 00000001 00000000 00000000 00000000 "
       "00000000",
       "00000011 00000001 00000001 00000000 00000002 00000002"},
      {"a reply, not a call: no reply", accepted + "00000000", std::nullopt},
      {"a header cut in its verifier: no reply",
       "00000011 00000000 00000002 20000001 00000003 00000001 00000000 00000000 00000000",
       std::nullopt},
      {"a credential body past 400 bytes: no reply",
       "00000011 00000000 00000002 20000001 00000003 00000001 00000001 00000194", std::nullopt},
      {"four bytes: no reply", "00000011", std::nullopt},
  };
  // One program can serve all rows because Adder keeps no state between calls.
  Adder adder;
  Program* programs[] = {&adder};
  for (const Case& c : cases) {
    const Bytes call = hexBytes(c.call);
    const Served served = serveCall(call, programs, CallContext{});
    // Asserted, because both optionals are dereferenced below and an empty one would be undefined
    // behaviour.
    ASSERT_EQ(served.reply.has_value(), c.reply.has_value()) << c.name;
    if (c.reply) {
      EXPECT_EQ(hexText(*served.reply), hexText(hexBytes(*c.reply))) << c.name;
    }
    // Checked for the silent rows too: there, no reply means the call was dropped, not put off.
    EXPECT_FALSE(served.deferredFor) << c.name;
  }
}

TEST(RpcServe, ADeferredCallGetsNoReplyUntilItMayWaitNoLonger) {
  Adder adder;
  Program* programs[] = {&adder};
  const Bytes call = hexBytes(callTo("00000003 00000002 "));
  // The same bytes are sent twice; only the context's flag changes, and it alone decides whether
  // procedure 2 defers.
  const Served waiting = serveCall(call, programs, CallContext{7, true});
  EXPECT_FALSE(waiting.reply);
  EXPECT_EQ(waiting.deferredFor, std::chrono::milliseconds(250));
  const Served answered = serveCall(call, programs, CallContext{7, false});
  ASSERT_TRUE(answered.reply);
  EXPECT_EQ(hexText(*answered.reply),
            hexText(hexBytes("00000011 00000001 00000000 00000000 00000000 00000000")));
}

TEST(RpcMessage, ACallAndItsRepliesAsThisSystemSendsAndReadsThem) {
  const CallHeader header{0x42, RpcVersion, 100000, 2, 3};
  XdrWriter arguments;
  arguments.u32(0x0607AF);
  // The four zero words before the argument are the credentials and the verifier, each a flavour
  // and a length of 0.
  EXPECT_EQ(hexText(callMessage(header, arguments.bytes())),
            hexText(hexBytes("00000042 00000000 00000002 000186a0 00000002 00000003 "
                             "00000000 00000000 00000000 00000000 000607af")));
  // Six words of head come off: transaction id, reply, accepted, two for the verifier, and a
  // status of 0. Only 0000abcd is left.
  const auto results = acceptedResults(
      hexBytes("00000042 00000001 00000000 00000000 00000000 00000000 0000abcd"), 0x42);
  ASSERT_TRUE(results);
  EXPECT_EQ(hexText(*results), "0000abcd");
  EXPECT_FALSE(acceptedResults(
      hexBytes("00000043 00000001 00000000 00000000 00000000 00000000 0000abcd"), 0x42))
      << "another call's reply";
  EXPECT_FALSE(
      acceptedResults(hexBytes("00000042 00000001 00000000 00000000 00000000 00000001"), 0x42))
      << "PROG_UNAVAIL";
  EXPECT_FALSE(
      acceptedResults(hexBytes("00000042 00000001 00000001 00000000 00000002 00000002"), 0x42))
      << "denied";
}

}  // namespace
}  // namespace rpc
