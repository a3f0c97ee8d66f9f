// The VXI-11 channels' procedures as a client calls them, each call a whole RPC message, against
// a fake instrument that records the lines it runs.
#include "vxi11/Vxi11Device.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rpc/RpcMessage.h"

namespace vxi11 {
namespace {

using rpc::Bytes;
using rpc::XdrReader;
using rpc::XdrWriter;

// Handed to the device, which has to repeat it in the results of create_link. No test connects to
// it; abort calls go straight to the abort program.
constexpr std::uint16_t AbortPort = 40002;

class FakeInstrument final : public MessageInstrument {
 public:
  // Records the line before answering it, so commands and queries both show up in order. A line
  // without a question mark has no response, and then nothing is there to be read.
  std::optional<std::string> runLine(std::string_view line) override {
    lines.emplace_back(line);
    if (line == "*IDN?") {
      return "Quorvel,Tivolan DDS Generator,0,test";
    }
    if (line.ends_with("?")) {
      return "answer to " + std::string(line);
    }
    return std::nullopt;
  }
  void messageDropped() override { ++dropped; }
  // A fixed value, so a test can tell the instrument's own bits from the message-available bit the
  // device adds.
  std::uint8_t statusByte() override { return 0x04; }

  std::vector<std::string> lines;
  int dropped = 0;
};

// One caller's calls to the device, as records in and results out.
class Caller {
 public:
  Caller(Vxi11Device& device, rpc::CallerId id) : device_(device), id_(id) {}

  // The results of the call, or nothing when the reply is no accepted success.
  std::optional<Bytes> call(Procedure procedure, const XdrWriter& arguments, bool mayWait = true,
                            bool abortChannel = false) {
    // Encodes a complete call and serves it in-process, with no socket. The result stays in last,
    // so a test can still look at the raw reply or at deferredFor after this method has returned
    // nothing.
    last = rpc::serveCall(
        rpc::callMessage(
            rpc::CallHeader{++xid_, rpc::RpcVersion, abortChannel ? AbortProgram : CoreProgram,
                            ChannelVersion, static_cast<std::uint32_t>(procedure)},
            arguments.bytes()),
        programs(), rpc::CallContext{id_, mayWait});
    // No reply at all means that the call was deferred; a reply that was refused is sorted out
    // below by acceptedResults, which also gets the xid of this call.
    if (!last.reply) {
      return std::nullopt;
    }
    auto results = rpc::acceptedResults(*last.reply, xid_);
    if (!results) {
      return std::nullopt;
    }
    return *results;
  }
  // The error code the results start with; -1 when there were none.
  std::int32_t error(Procedure procedure, const XdrWriter& arguments, bool mayWait = true) {
    const auto results = call(procedure, arguments, mayWait);
    if (!results) {
      // Stands for a refused call as well as for one that has no reply yet; tests that need the
      // difference look at last.deferredFor or last.reply.
      return -1;
    }
    XdrReader in(*results);
    return in.i32().value_or(-1);
  }

  struct Created {
    std::int32_t error;
    std::int32_t link;
    std::uint32_t abortPort;
    std::uint32_t maxRecvSize;
  };
  Created createLink(std::string_view device = "inst0", bool lockDevice = false,
                     std::uint32_t lockTimeout = 0) {
    XdrWriter args;
    // The client's own number, the same for both callers. What keeps their links apart is the
    // CallerId given to the constructor.
    args.i32(1234);
    args.boolean(lockDevice);
    args.u32(lockTimeout);
    args.string(device);
    const auto results = call(Procedure::CreateLink, args);
    if (!results) {
      return {-1, 0, 0, 0};
    }
    XdrReader in(*results);
    // Values in braces are evaluated from left to right, so the four reads follow the order on the
    // wire. As function arguments their order would not be fixed.
    return {*in.i32(), *in.i32(), *in.u32(), *in.u32()};
  }
  // By default the data carries END and so completes a message; flags of 0 send a piece that is to
  // be continued. The arguments go out as link, io_timeout, lock_timeout, flags and data.
  std::int32_t write(std::int32_t link, std::string_view data, std::uint32_t flags = FlagEnd,
                     std::uint32_t lockTimeout = 0, bool mayWait = true) {
    XdrWriter args;
    args.i32(link);
    args.u32(1000);
    args.u32(lockTimeout);
    args.u32(flags);
    args.string(data);
    return error(Procedure::DeviceWrite, args, mayWait);
  }
  struct ReadBack {
    std::int32_t error;
    std::int32_t reason;
    std::string data;
    // Lets a test compare error, reason and data in one go, so an unexpected reason bit fails as
    // surely as wrong text.
    bool operator==(const ReadBack&) const = default;
  };
  ReadBack read(std::int32_t link, std::uint32_t requestSize = 1024, std::uint32_t flags = 0,
                char termChar = 0, bool mayWait = true) {
    // The io_timeout is fixed at 1000 ms, the time a deferred read is expected to report, and the
    // lock_timeout at 0.
    XdrWriter args;
    args.i32(link);
    args.u32(requestSize);
    args.u32(1000);
    args.u32(0);
    args.u32(flags);
    args.i32(termChar);
    const auto results = call(Procedure::DeviceRead, args, mayWait);
    if (!results) {
      return {-1, 0, {}};
    }
    XdrReader in(*results);
    // Each value is read in a statement of its own, because the reader moves on with each read and
    // the order has to be that of the reply.
    const auto error = in.i32();
    const auto reason = in.i32();
    const auto data = in.string(1 << 20);
    return {*error, *reason, std::string(*data)};
  }
  // The arguments that several procedures share. Here flags come before the timeouts and
  // lock_timeout before io_timeout, unlike in device_write, so the two encoders cannot be
  // exchanged.
  static XdrWriter generic(std::int32_t link, std::uint32_t flags = 0,
                           std::uint32_t lockTimeout = 0) {
    XdrWriter args;
    args.i32(link);
    args.u32(flags);
    args.u32(lockTimeout);
    args.u32(1000);
    return args;
  }
  static XdrWriter linkOnly(std::int32_t link) {
    XdrWriter args;
    args.i32(link);
    return args;
  }
  // An own encoder, because device_lock takes no io_timeout. With FlagWaitLock unset, a refusal
  // comes at once.
  std::int32_t lock(std::int32_t link, std::uint32_t flags = 0, std::uint32_t lockTimeout = 0,
                    bool mayWait = true) {
    XdrWriter args;
    args.i32(link);
    args.u32(flags);
    args.u32(lockTimeout);
    return error(Procedure::DeviceLock, args, mayWait);
  }

  // The outcome of the latest call, overwritten by the next one; check it before calling again.
  rpc::Served last;

 private:
  // Both channels are offered for each call, and the program number in the call header picks one.
  // An abort sent with the core program's number therefore does not reach the abort channel.
  std::vector<rpc::Program*> programs() {
    return {&device_.coreChannel(), &device_.abortChannel()};
  }

  Vxi11Device& device_;
  rpc::CallerId id_;
  std::uint32_t xid_ = 0;
};

constexpr auto Ok = static_cast<std::int32_t>(ErrorCode::NoError);
constexpr auto code(ErrorCode error) {
  return static_cast<std::int32_t>(error);
}

// The order of the members matters: the device refers to the instrument and the callers refer to
// the device, so each is built after what it uses and destroyed before it. The numbers 1 and 2 are
// the caller ids that callerGone() takes.
struct Rig {
  FakeInstrument instrument;
  Vxi11Device device{instrument, Limits{}, AbortPort};
  Caller client{device, 1};
  Caller other{device, 2};
};

TEST(Vxi11Device, CreatesALinkToInst0Only) {
  struct Case {
    const char* device;
    std::int32_t error;
  };
  const Case cases[] = {
      {"inst0", Ok},
      {"INST0", Ok},
      {"inst1", code(ErrorCode::DeviceNotAccessible)},
      {"gpib0,5", code(ErrorCode::DeviceNotAccessible)},
      {"", code(ErrorCode::DeviceNotAccessible)},
  };
  for (const Case& c : cases) {
    // A new rig for each case, so the link count shows what this one call did. A refused name must
    // leave no link behind.
    Rig rig;
    const auto created = rig.client.createLink(c.device);
    EXPECT_EQ(created.error, c.error) << c.device;
    if (c.error == Ok) {
      EXPECT_NE(created.link, 0) << c.device;
      EXPECT_EQ(created.abortPort, AbortPort) << c.device;
      EXPECT_EQ(created.maxRecvSize, Limits{}.messageBytes) << c.device;
    }
    EXPECT_EQ(rig.device.linkCount(), c.error == Ok ? 1u : 0u) << c.device;
  }
}

// The device joins the pieces of a message, cuts the line ending, LF or CR LF, and hands over the
// bare line. It puts a newline behind the response itself, as the instrument's answer has none.
TEST(Vxi11Device, RunsAMessageAtItsEndAndGivesItsResponseBack) {
  Rig rig;
  const auto link = rig.client.createLink().link;
  EXPECT_EQ(rig.client.write(link, "SOUR1:FREQ", 0), Ok);
  EXPECT_TRUE(rig.instrument.lines.empty()) << "no END yet: the message is not complete";
  EXPECT_EQ(rig.client.write(link, " 440\n"), Ok);
  EXPECT_EQ(rig.client.write(link, "*IDN?\r\n"), Ok);
  EXPECT_EQ(rig.instrument.lines, (std::vector<std::string>{"SOUR1:FREQ 440", "*IDN?"}));
  EXPECT_EQ(rig.client.read(link),
            (Caller::ReadBack{Ok, ReasonEnd, "Quorvel,Tivolan DDS Generator,0,test\n"}));
  // With nothing queued and no line held, the read is answered at once and is not deferred, though
  // the call allows waiting.
  EXPECT_EQ(rig.client.read(link).error, code(ErrorCode::IoTimeout)) << "nothing left to read";
}

// The reason bits tell why a read stopped and can come together. The 13 bytes in pieces of 5 go 5,
// 5 and 3: the first two reads report a full request, the last just END, as 3 bytes do not fill
// it. A request of exactly 13 reports both.
TEST(Vxi11Device, ReadsAsMuchAsAskedAndStopsAtTheTermCharWhenAsked) {
  struct Case {
    const char* name;
    std::uint32_t requestSize;
    std::uint32_t flags;
    char termChar;
    // Successive reads of one response: each has to go on where the one before it stopped.
    std::vector<Caller::ReadBack> reads;
  };
  // The response is "answer to A?\n" (13 bytes).
  const Case cases[] = {
      {"all at once", 1024, 0, 0, {{Ok, ReasonEnd, "answer to A?\n"}}},
      {"exactly its size", 13, 0, 0, {{Ok, ReasonEnd | ReasonRequestCount, "answer to A?\n"}}},
      {"in pieces of 5",
       5,
       0,
       0,
       {{Ok, ReasonRequestCount, "answe"},
        {Ok, ReasonRequestCount, "r to "},
        {Ok, ReasonEnd, "A?\n"}}},
      {"up to a space as termChar",
       1024,
       FlagTermCharSet,
       ' ',
       {{Ok, ReasonTermChar, "answer "}, {Ok, ReasonTermChar, "to "}, {Ok, ReasonEnd, "A?\n"}}},
      {"a termChar that is not flagged is not looked for",
       1024,
       0,
       ' ',
       {{Ok, ReasonEnd, "answer to A?\n"}}},
      {"the newline as termChar: END and CHR at once",
       1024,
       FlagTermCharSet,
       '\n',
       {{Ok, ReasonEnd | ReasonTermChar, "answer to A?\n"}}},
  };
  for (const Case& c : cases) {
    Rig rig;
    const auto link = rig.client.createLink().link;
    ASSERT_EQ(rig.client.write(link, "A?\n"), Ok);
    for (const auto& expected : c.reads) {
      EXPECT_EQ(rig.client.read(link, c.requestSize, c.flags, c.termChar), expected) << c.name;
    }
    // A plain read afterwards shows that the pieces used the response up and that no empty rest
    // stays queued.
    EXPECT_EQ(rig.client.read(link).error, code(ErrorCode::IoTimeout)) << c.name;
  }
}

TEST(Vxi11Device, AnswersALinkNeverCreatedOrAnotherCallersAsAnInvalidLink) {
  Rig rig;
  const auto othersLink = rig.other.createLink().link;
  // The link 999 does not exist and the other one does, but belongs to caller 2. Both get the same
  // code, so the answer does not tell which of the two it was.
  for (const std::int32_t link : {999, othersLink}) {
    const auto invalid = code(ErrorCode::InvalidLinkIdentifier);
    EXPECT_EQ(rig.client.write(link, "*RST\n"), invalid) << link;
    EXPECT_EQ(rig.client.read(link).error, invalid) << link;
    EXPECT_EQ(rig.client.error(Procedure::DeviceReadStb, Caller::generic(link)), invalid) << link;
    EXPECT_EQ(rig.client.error(Procedure::DeviceClear, Caller::generic(link)), invalid) << link;
    EXPECT_EQ(rig.client.error(Procedure::DeviceTrigger, Caller::generic(link)), invalid) << link;
    EXPECT_EQ(rig.client.lock(link), invalid) << link;
    EXPECT_EQ(rig.client.error(Procedure::DeviceUnlock, Caller::linkOnly(link)), invalid) << link;
    // destroy_link comes last and has to fail too, or caller 1 could take down a link of caller 2;
    // the count below shows that it is still there.
    EXPECT_EQ(rig.client.error(Procedure::DestroyLink, Caller::linkOnly(link)), invalid) << link;
  }
  EXPECT_TRUE(rig.instrument.lines.empty());
  EXPECT_EQ(rig.device.linkCount(), 1u) << "the other caller's link is still there";
}

TEST(Vxi11Device, AnswersArgumentsThatDoNotDecodeAsGarbage) {
  Rig rig;
  struct Case {
    const char* name;
    Procedure procedure;
    // The arguments as raw 32-bit words. In the device_write case 100 is the length of the data,
    // but just four bytes follow.
    std::vector<std::uint32_t> words;
  };
  const Case cases[] = {
      {"create_link without its device name", Procedure::CreateLink, {1, 0, 0}},
      {"create_link with a boolean of 7", Procedure::CreateLink, {1, 7, 0, 0}},
      {"create_link with a name claiming 4 GiB", Procedure::CreateLink, {1, 0, 0, 0xFFFFFFFF}},
      {"device_write cut in its data", Procedure::DeviceWrite, {1, 0, 0, 8, 100, 0x41414141}},
      {"device_read without its termChar", Procedure::DeviceRead, {1, 10, 0, 0, 0}},
      {"destroy_link without a link", Procedure::DestroyLink, {}},
  };
  for (const Case& c : cases) {
    XdrWriter args;
    for (const std::uint32_t word : c.words) {
      args.u32(word);
    }
    // The reply is accepted but is no success, so call() gives nothing, while last.reply still
    // holds the message for the check of its status.
    EXPECT_FALSE(rig.client.call(c.procedure, args)) << c.name;
    ASSERT_TRUE(rig.client.last.reply) << c.name;
    // The accepted reply's status, after xid, type, reply status and the verifier.
    XdrReader reply(*rig.client.last.reply);
    // Five words, because the empty verifier takes two of them, its flavour and its length.
    for (int field = 0; field < 5; ++field) {
      reply.u32();
    }
    EXPECT_EQ(reply.u32(), static_cast<std::uint32_t>(rpc::AcceptStatus::GarbageArguments))
        << c.name;
  }
  // The create_link cases failed while decoding and may not have made a link on the way.
  EXPECT_EQ(rig.device.linkCount(), 0u);
}

TEST(Vxi11Device, BoundsTheLinksOfACallerAndOfAll) {
  Rig rig;
  std::size_t created = 0;
  // Goes on far past the bound, so it also shows that a refusal does not use anything up and that
  // older links are not dropped to make room.
  for (int i = 0; i < 1000; ++i) {
    const auto link = rig.client.createLink();
    if (link.error == Ok) {
      ++created;
    } else {
      EXPECT_EQ(link.error, code(ErrorCode::OutOfResources)) << i;
    }
  }
  EXPECT_EQ(created, Limits{}.linksPerCaller);
  EXPECT_EQ(rig.device.linkCount(), Limits{}.linksPerCaller);
  // The id 1 is that of rig.client; it stands for the end of that caller's connection.
  rig.device.callerGone(1);
  EXPECT_EQ(rig.device.linkCount(), 0u) << "a caller's links go with it";
  EXPECT_EQ(rig.client.createLink().error, Ok) << "and it may make new ones";

  // In all: callers of a few links each fill the device's bound.
  Rig full;
  std::size_t inAll = 0;
  // Ten callers of four links make 40 attempts. The test holds as long as four links are within a
  // caller's own bound and the bound for all is at most 40; change the limits and these numbers
  // must follow.
  for (rpc::CallerId id = 10; id < 20; ++id) {
    // The Caller object goes at the end of each round but its links do not, as callerGone() is not
    // called for it.
    Caller caller(full.device, id);
    for (int i = 0; i < 4; ++i) {
      inAll += caller.createLink().error == Ok ? 1 : 0;
    }
  }
  EXPECT_EQ(inAll, Limits{}.links);
}

TEST(Vxi11Device, DropsAMessagePastItsBoundWholeAndTakesTheNext) {
  Rig rig;
  const auto link = rig.client.createLink().link;
  // Just over half the bound: one piece fits and two do not. With a bound of 1000, 501 bytes fit
  // and 1002 are too many.
  const std::string chunk(Limits{}.messageBytes / 2 + 1, 'A');
  EXPECT_EQ(rig.client.write(link, chunk, 0), Ok);
  // The piece that goes over the bound is still answered with success; the instrument hears of the
  // loss through messageDropped().
  EXPECT_EQ(rig.client.write(link, chunk, 0), Ok);
  EXPECT_EQ(rig.client.write(link, chunk, 0), Ok);
  // This text still belongs to the dropped message, and its END closes it. If the device forgot
  // that it was dropping, "B?" would run as a line of its own.
  EXPECT_EQ(rig.client.write(link, "B?\n"), Ok);
  EXPECT_EQ(rig.instrument.dropped, 1) << "said once";
  EXPECT_TRUE(rig.instrument.lines.empty()) << "nothing of the dropped message ran";
  EXPECT_EQ(rig.client.write(link, "C?\n"), Ok);
  EXPECT_EQ(rig.instrument.lines, std::vector<std::string>{"C?"});
  EXPECT_EQ(rig.client.read(link).data, "answer to C?\n");
}

TEST(Vxi11Device, KeepsTheNewestResponsesWithinTheirBound) {
  Rig rig;
  const auto link = rig.client.createLink().link;
  // 16 bytes. Each response must be equally long for the count below to be right, which holds
  // while the numbers stay within four digits.
  const std::size_t responseBytes = std::string("answer to 0000?\n").size();
  // A hundred more than fit. Nothing is read in between, and the writes still succeed: a full
  // queue costs old responses, not new lines.
  const std::size_t written = Limits{}.responseBytes / responseBytes + 100;
  for (std::size_t i = 0; i < written; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "%04zu?\n", i);
    ASSERT_EQ(rig.client.write(link, line), Ok);
  }
  const std::size_t kept = Limits{}.responseBytes / responseBytes;
  char first[32];
  // written - kept is 100, so responses 0 to 99 are gone and the first one read is "answer to
  // 0100?".
  std::snprintf(first, sizeof first, "answer to %04zu?\n", written - kept);
  EXPECT_EQ(rig.client.read(link).data, first) << "the oldest went";
}

// Goes through the ways to meet a lock that another link holds: refused at once, deferred, refused
// when the time is up, and served after the release.
TEST(Vxi11Device, LockKeepsOtherLinksOutUntilReleased) {
  Rig rig;
  const auto holder = rig.client.createLink().link;
  const auto waiter = rig.other.createLink().link;
  const auto locked = code(ErrorCode::DeviceLockedByAnotherLink);
  ASSERT_EQ(rig.client.lock(holder), Ok);
  EXPECT_EQ(rig.client.lock(holder), Ok) << "the holder asks again";
  EXPECT_EQ(rig.other.write(waiter, "*RST\n"), locked) << "no waitlock: at once";
  EXPECT_EQ(rig.other.lock(waiter), locked);
  EXPECT_EQ(rig.other.error(Procedure::DeviceUnlock, Caller::linkOnly(waiter)),
            code(ErrorCode::NoLockHeldByThisLink));
  // Even the status byte is refused to a link that is locked out.
  EXPECT_EQ(rig.other.error(Procedure::DeviceReadStb, Caller::generic(waiter)), locked);
  EXPECT_EQ(rig.other.createLink("inst0", true, 0).error, locked);

  // With FlagWaitLock and a time above zero there is no reply yet, hence -1, and deferredFor
  // carries the lock_timeout of the call.
  EXPECT_EQ(rig.other.write(waiter, "*RST\n", FlagEnd | FlagWaitLock, 500), -1);
  EXPECT_EQ(rig.other.last.deferredFor, std::chrono::milliseconds(500)) << "waits up to 500 ms";
  // create_link has no flags word: asking for the lock with a lock_timeout above zero is enough to
  // make it wait.
  EXPECT_EQ(rig.other.createLink("inst0", true, 300).error, -1);
  EXPECT_EQ(rig.other.last.deferredFor, std::chrono::milliseconds(300));
  // mayWait is false when a deferred call is served for the last time, so it has to end in an
  // error and not be deferred again.
  EXPECT_EQ(rig.other.write(waiter, "*RST\n", FlagEnd | FlagWaitLock, 500, false), locked)
      << "its time is up";
  EXPECT_EQ(rig.other.write(waiter, "*RST\n", FlagEnd | FlagWaitLock, 0), locked)
      << "a lock_timeout of 0 does not wait";
  // None of the refused or deferred writes reached the instrument. A deferred call is served again
  // later, so a line that had run already would then run twice.
  EXPECT_TRUE(rig.instrument.lines.empty());

  EXPECT_EQ(rig.client.write(holder, "*CLS\n"), Ok) << "the holder goes on";
  // Kept as a starting value, so the check below is that one unlock counts as exactly one release.
  const auto releases = rig.device.lockReleases();
  EXPECT_EQ(rig.client.error(Procedure::DeviceUnlock, Caller::linkOnly(holder)), Ok);
  EXPECT_EQ(rig.device.lockReleases(), releases + 1);
  // The same arguments that were deferred before now go through, as the lock is free.
  EXPECT_EQ(rig.other.write(waiter, "*RST\n", FlagEnd | FlagWaitLock, 500), Ok);
  EXPECT_EQ(rig.instrument.lines, (std::vector<std::string>{"*CLS", "*RST"}));
}

TEST(Vxi11Device, ReleasesTheLockWithItsLinkOrItsCaller) {
  for (const bool callerGoes : {false, true}) {
    Rig rig;
    // Takes the lock as part of create_link, with no device_lock call, and that lock has to be
    // released in the same way.
    const auto holder = rig.client.createLink("inst0", true, 0);
    ASSERT_EQ(holder.error, Ok);
    const auto waiter = rig.other.createLink().link;
    EXPECT_EQ(rig.other.lock(waiter), code(ErrorCode::DeviceLockedByAnotherLink));
    if (callerGoes) {
      rig.device.callerGone(1);
    } else {
      EXPECT_EQ(rig.client.error(Procedure::DestroyLink, Caller::linkOnly(holder.link)), Ok);
    }
    // The implied release is counted like an explicit unlock. The rig is new in each round, so the
    // total is 1.
    EXPECT_EQ(rig.device.lockReleases(), 1u) << callerGoes;
    EXPECT_EQ(rig.other.lock(waiter), Ok) << callerGoes;
  }
}

TEST(Vxi11Device, AnswersTheOtherProceduresAsThisInstrumentCan) {
  Rig rig;
  const auto link = rig.client.createLink().link;
  ASSERT_EQ(rig.client.write(link, "A?\n"), Ok);
  // readstb: the instrument's status byte, with MAV while a response waits.
  auto stb = rig.client.call(Procedure::DeviceReadStb, Caller::generic(link));
  ASSERT_TRUE(stb);
  XdrReader stbIn(*stb);
  EXPECT_EQ(stbIn.i32(), Ok);
  // The instrument gives 0x04 and the device adds the message-available bit, because the answer to
  // "A?" has not been read.
  EXPECT_EQ(stbIn.u32(), 0x04u | StbMessageAvailable);
  // clear: the response goes.
  EXPECT_EQ(rig.client.error(Procedure::DeviceClear, Caller::generic(link)), Ok);
  EXPECT_EQ(rig.client.read(link).error, code(ErrorCode::IoTimeout));
  const auto cleared = rig.client.call(Procedure::DeviceReadStb, Caller::generic(link));
  ASSERT_TRUE(cleared);
  XdrReader clearedIn(*cleared);
  // Skips the error code to get to the status byte.
  clearedIn.i32();
  EXPECT_EQ(clearedIn.u32(), 0x04u);

  EXPECT_EQ(rig.client.error(Procedure::DeviceTrigger, Caller::generic(link)),
            code(ErrorCode::OperationNotSupported));
  EXPECT_EQ(rig.client.error(Procedure::DeviceRemote, Caller::generic(link)), Ok);
  EXPECT_EQ(rig.client.error(Procedure::DeviceLocal, Caller::generic(link)), Ok);
  XdrWriter srq;
  srq.i32(link);
  srq.boolean(true);
  srq.string("handle");
  EXPECT_EQ(rig.client.error(Procedure::DeviceEnableSrq, srq), Ok);
  XdrWriter docmd;
  // Link, flags, io_timeout, lock_timeout, command, byte order and data size; the empty data
  // follows below. They have to be complete, or the answer would be garbage arguments and not an
  // unsupported operation.
  for (const std::uint32_t word : {std::uint32_t(link), 0u, 1000u, 0u, 0x20000u, 0u, 0u}) {
    docmd.u32(word);
  }
  docmd.opaque({});
  EXPECT_EQ(rig.client.error(Procedure::DeviceDocmd, docmd),
            code(ErrorCode::OperationNotSupported));
  XdrWriter interrupt;
  // Host address, port, program, version and protocol family of the channel that the client would
  // like to be called back on.
  for (const std::uint32_t word : {0x7F000001u, 5000u, InterruptProgram, 1u, 0u}) {
    interrupt.u32(word);
  }
  EXPECT_EQ(rig.client.error(Procedure::CreateInterruptChannel, interrupt),
            code(ErrorCode::OperationNotSupported));
  // As no interrupt channel can be created, there is none to destroy, which has an error code of
  // its own.
  EXPECT_EQ(rig.client.error(Procedure::DestroyInterruptChannel, XdrWriter{}),
            code(ErrorCode::ChannelNotEstablished));
  EXPECT_EQ(rig.client.call(Procedure::DeviceAbort, Caller::linkOnly(link)), std::nullopt)
      << "device_abort is the abort channel's";
}

// The abort comes from the other caller, not from the link's owner. Unlike on the core channel, a
// live link is enough here, whoever made it, and it need not have a call waiting.
TEST(Vxi11Device, AbortsAnyLiveLinkOnTheAbortChannel) {
  Rig rig;
  const auto link = rig.client.createLink().link;
  for (const auto& [id, expected] :
       {std::pair{link, Ok}, std::pair{link + 100, code(ErrorCode::InvalidLinkIdentifier)}}) {
    const auto results = rig.other.call(Procedure::DeviceAbort, Caller::linkOnly(id), true, true);
    ASSERT_TRUE(results);
    XdrReader in(*results);
    EXPECT_EQ(in.i32(), expected) << id;
  }
}

// An instrument whose *OPC? waits while the run INIT starts goes on, as the daemon's does for
// a sweep.
class RunningInstrument final : public MessageInstrument {
 public:
  // INIT starts a run that does not end by itself; the test sets running to false when it wants
  // the end.
  std::optional<std::string> runLine(std::string_view line) override {
    lines.emplace_back(line);
    if (line == "INIT") {
      running = true;
    }
    return line.ends_with("?") ? std::optional<std::string>("answer to " + std::string(line))
                               : std::nullopt;
  }
  // Just *OPC? can be held. The other lines run at once and come back with an empty continuation,
  // which marks them as finished.
  LineAnswer startLine(std::string_view line) override {
    return line == "*OPC?" ? operationComplete() : LineAnswer{runLine(line), {}};
  }
  void messageDropped() override {}
  std::uint8_t statusByte() override { return 0; }

  std::vector<std::string> lines;
  bool running = false;

 private:
  // Hands out a continuation that asks the same question again, so the line can be resumed as
  // often as needed while the run goes on. It is recorded when it completes, not when it starts,
  // so lines shows the order of completion.
  LineAnswer operationComplete() {
    if (running) {
      // Captures this, so the instrument has to outlive the lines held by the device; RunningRig
      // declares it first for that reason too.
      return {std::nullopt, [this] { return operationComplete(); }};
    }
    lines.emplace_back("*OPC?");
    return {"1", {}};
  }
};

struct RunningRig {
  RunningInstrument instrument;
  Vxi11Device device{instrument, Limits{}, AbortPort};
  Caller client{device, 1};
  Caller other{device, 2};
};

// Each case brings a link to the same point, with *OPC? held and two queries behind it, and then
// ends the wait in a different way. The checks after the switch tell whether the held lines ran or
// went.
TEST(Vxi11Device, AHeldLineHoldsTheReadUntilItGoesOnOrEnds) {
  const auto timedOut = Caller::ReadBack{code(ErrorCode::IoTimeout), 0, {}};
  const auto answered = Caller::ReadBack{Ok, ReasonEnd, "1\n"};
  enum class End { RunEnds, ReadTimesOut, Cleared, Aborted, Destroyed, CallerGone };
  struct Case {
    const char* name;
    End end;
  };
  const Case cases[] = {
      {"the run ends", End::RunEnds},   {"the read times out", End::ReadTimesOut},
      {"device_clear", End::Cleared},   {"device_abort", End::Aborted},
      {"destroy_link", End::Destroyed}, {"the connection goes", End::CallerGone},
  };
  for (const Case& c : cases) {
    RunningRig rig;
    const auto link = rig.client.createLink().link;
    // One write with three lines: INIT runs, *OPC? is held, and NEXT? has to wait behind it though
    // the instrument could answer it.
    ASSERT_EQ(rig.client.write(link, "INIT\n*OPC?\nNEXT?\n"), Ok) << c.name;
    EXPECT_EQ(rig.client.write(link, "LATER?\n"), Ok) << c.name << ": taken, to run behind";
    EXPECT_EQ(rig.instrument.lines, (std::vector<std::string>{"INIT"})) << c.name;
    // Counts the line that is held, not those queued behind it.
    EXPECT_EQ(rig.device.heldLineCount(), 1u) << c.name;

    EXPECT_EQ(rig.client.read(link).error, -1) << c.name << ": no reply yet";
    EXPECT_EQ(rig.client.last.deferredFor, std::chrono::milliseconds(1000))
        << c.name << ": up to its io_timeout";
    // Resuming while the run goes on just asks again; the line stays held and the read is deferred
    // once more.
    rig.device.resumeHeld();
    EXPECT_EQ(rig.client.read(link).error, -1) << c.name << ": still running";

    // The hold belongs to one link, not to the instrument, so a second link gets its answer during
    // the run.
    const auto another = rig.other.createLink().link;
    EXPECT_EQ(rig.other.write(another, "*IDN?\n"), Ok) << c.name;
    EXPECT_EQ(rig.other.read(another), (Caller::ReadBack{Ok, ReasonEnd, "answer to *IDN?\n"}))
        << c.name << ": another link is served meanwhile";

    switch (c.end) {
      case End::RunEnds:
        rig.instrument.running = false;
        // One resume finishes *OPC? and then runs all that was queued behind it, so three
        // responses are ready in the order written.
        rig.device.resumeHeld();
        EXPECT_EQ(rig.client.read(link), answered) << c.name;
        EXPECT_EQ(rig.client.read(link).data, "answer to NEXT?\n") << c.name;
        EXPECT_EQ(rig.client.read(link).data, "answer to LATER?\n") << c.name;
        EXPECT_EQ(rig.device.heldLineCount(), 0u) << c.name;
        break;
      case End::ReadTimesOut:
        // The last serving of the read, with waiting no longer allowed. The read fails, but the
        // line it waited for is left alone.
        EXPECT_EQ(rig.client.read(link, 1024, 0, 0, false), timedOut) << c.name;
        EXPECT_EQ(rig.device.heldLineCount(), 1u) << c.name << ": only a clear discards it";
        rig.instrument.running = false;
        rig.device.resumeHeld();
        EXPECT_EQ(rig.client.read(link), answered) << c.name << ": a later read has it";
        break;
      case End::Cleared:
        EXPECT_EQ(rig.client.error(Procedure::DeviceClear, Caller::generic(link)), Ok) << c.name;
        rig.instrument.running = false;
        // Would bring the line back if the clear had removed just the queued responses and not the
        // held line.
        rig.device.resumeHeld();
        EXPECT_EQ(rig.client.read(link), timedOut) << c.name << ": nothing to wait for";
        // Answered at once: with the line gone there is nothing a wait could bring.
        EXPECT_FALSE(rig.client.last.deferredFor) << c.name;
        break;
      case End::Aborted: {
        const auto results =
            rig.other.call(Procedure::DeviceAbort, Caller::linkOnly(link), true, true);
        ASSERT_TRUE(results) << c.name;
        XdrReader in(*results);
        EXPECT_EQ(in.i32(), Ok) << c.name;
        // The abort hits the next serving of the read and is used up by it; the line is not
        // touched, and the read after the run's end succeeds.
        EXPECT_EQ(rig.client.read(link), (Caller::ReadBack{code(ErrorCode::Abort), 0, {}}))
            << c.name << ": the waiting read, served again";
        EXPECT_EQ(rig.device.heldLineCount(), 1u) << c.name << ": the line is still held";
        rig.instrument.running = false;
        rig.device.resumeHeld();
        EXPECT_EQ(rig.client.read(link), answered) << c.name;
        break;
      }
      case End::Destroyed:
        EXPECT_EQ(rig.client.error(Procedure::DestroyLink, Caller::linkOnly(link)), Ok) << c.name;
        break;
      case End::CallerGone:
        rig.device.callerGone(1);
        break;
    }
    // In these three cases the lines have to be gone. Ending the run and resuming once more would
    // let a forgotten one show up in the instrument's record.
    if (c.end == End::Cleared || c.end == End::Destroyed || c.end == End::CallerGone) {
      rig.instrument.running = false;
      rig.device.resumeHeld();
      EXPECT_EQ(rig.device.heldLineCount(), 0u) << c.name;
      EXPECT_EQ(rig.instrument.lines, (std::vector<std::string>{"INIT", "*IDN?"}))
          << c.name << ": the held line and what followed it went";
    } else {
      // *IDN? comes from the other link and stands before *OPC?, as it ran during the hold. NEXT?
      // and LATER? ran on the resume, even in the cases that do not read their answers.
      EXPECT_EQ(rig.instrument.lines,
                (std::vector<std::string>{"INIT", "*IDN?", "*OPC?", "NEXT?", "LATER?"}))
          << c.name << ": in the order written";
    }
  }
}

}  // namespace
}  // namespace vxi11
