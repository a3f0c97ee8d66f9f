/*
 * Feeds one input, cut into pieces, through a record reader to a VXI-11 device's two channels and
 * a port mapper, and returns the first rule found broken, or an empty verdict. The reader hands
 * each record to a callback that serves it, checks the reply and then lets held lines go on. The
 * instrument behind the device keeps its own note of a bad line. That note is read only after both
 * callers are gone, so lines run late count too.
 */
#include "tests/fuzz/Vxi11RecordProperty.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "rpc/PortMapper.h"
#include "rpc/RecordMarking.h"
#include "rpc/RpcMessage.h"
#include "tests/fuzz/InputReader.h"
#include "vxi11/Vxi11Device.h"

namespace fuzz {

namespace {

constexpr vxi11::Limits SmallLimits{4, 2, 256, 512, 64};
// The 1024 bytes above the message bound leave room for the RPC header and arguments around a
// message of full size.
constexpr std::size_t RecordBytes = SmallLimits.messageBytes + 1024;

class CheckingInstrument final : public vxi11::MessageInstrument {
 public:
  // A bad line is noted in broken instead of being thrown, and no later good line clears the note.
  std::optional<std::string> runLine(std::string_view line) override {
    if (line.size() > SmallLimits.messageBytes || line.find('\n') != std::string_view::npos) {
      broken = "a line past the message bound or with a newline in it";
    }
    if (line == "INIT") {
      running = true;
    } else if (line == "ABOR") {
      running = false;
    }
    // The answer has 0 to 6 characters: "*IDN?" gives five, while a query of 7 characters gives an
    // empty answer, which still differs from no answer.
    if (!line.empty() && line.back() == '?') {
      return std::string(line.size() % 7, 'R');
    }
    return std::nullopt;
  }
  // *OPC? is held while a run INIT started goes on, until ABOR ends it.
  vxi11::LineAnswer startLine(std::string_view line) override {
    if (line == "*OPC?") {
      return operationComplete();
    }
    return {runLine(line), {}};
  }
  // While the run goes on, this gives no answer but a function that asks again. That function
  // captures this, so the instrument must outlive whatever holds it.
  vxi11::LineAnswer operationComplete() {
    if (running) {
      return {std::nullopt, [this] { return operationComplete(); }};
    }
    return {"1", {}};
  }
  void messageDropped() override {}
  std::uint8_t statusByte() override { return 0x04; }

  Verdict broken;
  bool running = false;
};

// The device_read's requestSize of a call, when it is one.
std::optional<std::uint32_t> requestSizeOf(std::span<const std::uint8_t> record) {
  auto call = rpc::parseCall(record);
  if (!call || call->header.program != vxi11::CoreProgram ||
      call->header.procedure != static_cast<std::uint32_t>(vxi11::Procedure::DeviceRead)) {
    return std::nullopt;
  }
  // The link id comes first and has to be read to reach the size.
  call->arguments.i32();
  return call->arguments.u32();
}

Verdict checkReply(std::span<const std::uint8_t> record, const rpc::Bytes& reply) {
  rpc::XdrReader call(record);
  rpc::XdrReader answer(reply);
  const auto xid = call.u32();
  // The two reads take successive words, xid then message type, so their order matters.
  if (answer.u32() != xid || answer.u32() != static_cast<std::uint32_t>(rpc::MessageType::Reply)) {
    return "a reply that does not answer its call's xid";
  }
  const auto requestSize = requestSizeOf(record);
  if (!requestSize) {
    return {};
  }
  const auto results = rpc::acceptedResults(reply, *xid);
  if (!results) {
    return {};
  }
  // The error and reason words precede the data in a device_read result.
  rpc::XdrReader in(*results);
  in.i32();
  in.i32();
  // No limit is set here, so data longer than requested reaches the comparison below.
  const auto data = in.opaque(SIZE_MAX);
  if (data && data->size() > *requestSize) {
    return "a read that gave more than was asked for";
  }
  return {};
}

}  // namespace

Verdict checkVxi11Records(std::span<const std::uint8_t> input) {
  InputReader reader(input);
  const std::size_t piece = 1 + reader.byte() % 64;
  const std::uint8_t callers = reader.byte();
  const auto stream = reader.rest();

  // Declared before the device, so it is destroyed after it.
  CheckingInstrument instrument;
  vxi11::Vxi11Device device(instrument, SmallLimits, 40002);
  rpc::PortMapper mapper({{vxi11::CoreProgram, vxi11::ChannelVersion, rpc::IpProtocolTcp, 40001}});
  rpc::Program* programs[] = {&device.coreChannel(), &device.abortChannel(), &mapper};
  rpc::RecordReader records(RecordBytes);
  Verdict verdict;
  std::size_t served = 0;
  const auto serve = [&](std::span<const std::uint8_t> record) {
    if (!verdict.empty()) {
      return;
    }
    if (record.size() > RecordBytes) {
      verdict = "a record past the bound";
      return;
    }
    // With callers 0x05, records 0 and 2 come from caller 2 and the other six of the first eight
    // from caller 1; record 8 is caller 1 again, record 9 caller 2.
    const rpc::CallerId caller = served < 8 ? 1 + ((callers >> served) & 1) : 1 + served % 2;
    ++served;
    rpc::Served reply = rpc::serveCall(record, programs, rpc::CallContext{caller, true});
    if (reply.deferredFor) {
      // The same record is served again with waiting forbidden, so it has to be settled now.
      reply = rpc::serveCall(record, programs, rpc::CallContext{caller, false});
      if (reply.deferredFor) {
        verdict = "a call deferred when it may wait no longer";
        return;
      }
    }
    if (reply.reply) {
      verdict = checkReply(record, *reply.reply);
    }
    // An ABOR just served may have ended the run a held *OPC? waits for.
    device.resumeHeld();
    if (device.linkCount() > SmallLimits.links) {
      verdict = "the links passed their bound";
    }
  };
  try {
    for (std::size_t at = 0; at < stream.size() && verdict.empty(); at += piece) {
      const bool fed = records.feed(stream.subspan(at, std::min(piece, stream.size() - at)), serve);
      if (!fed) {
        // A refusal is allowed on any stream; what is tested is that the reader also refuses the
        // stream's first bytes afterwards.
        if (!records.feed(stream.subspan(0, std::min<std::size_t>(4, stream.size())), serve)) {
          break;  // broken, and it stays so
        }
        return "a broken record reader took bytes again";
      }
    }
    // 1 and 2 are the only caller ids serve hands out, so no link should have an owner left.
    device.callerGone(1);
    device.callerGone(2);
  } catch (const std::exception& error) {
    return std::string("threw: ") + error.what();
  }
  if (!verdict.empty()) {
    return verdict;
  }
  if (!instrument.broken.empty()) {
    return instrument.broken;
  }
  if (device.linkCount() != 0) {
    return "links left once both callers went";
  }
  if (device.heldLineCount() != 0) {
    return "held lines left once both callers went";
  }
  return {};
}

}  // namespace fuzz
