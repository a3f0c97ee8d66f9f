// VXI-11's numbers, as its RPC description (RPCL) gives them: the programs, the procedures of each
// channel, the error codes, the operation flags and the reasons a read ends.
#pragma once

#include <cstdint>
#include <string_view>

namespace vxi11 {

inline constexpr std::uint32_t CoreProgram = 0x0607AF;
inline constexpr std::uint32_t AbortProgram = 0x0607B0;
inline constexpr std::uint32_t InterruptProgram = 0x0607B1;
inline constexpr std::uint32_t ChannelVersion = 1;

// The one instrument's device name, as VISA's TCPIP::host::INSTR asks for it by default.
inline constexpr std::string_view InstrumentDeviceName = "inst0";

enum class Procedure : std::uint32_t {
  DeviceAbort = 1,  // the abort channel's only procedure
  CreateLink = 10,
  DeviceWrite = 11,
  DeviceRead = 12,
  DeviceReadStb = 13,
  DeviceTrigger = 14,
  DeviceClear = 15,
  DeviceRemote = 16,
  DeviceLocal = 17,
  DeviceLock = 18,
  DeviceUnlock = 19,
  DeviceEnableSrq = 20,
  DeviceDocmd = 22,
  DestroyLink = 23,
  CreateInterruptChannel = 25,
  DestroyInterruptChannel = 26,
};

enum class ErrorCode : std::int32_t {
  NoError = 0,
  SyntaxError = 1,
  DeviceNotAccessible = 3,
  InvalidLinkIdentifier = 4,
  ParameterError = 5,
  ChannelNotEstablished = 6,
  OperationNotSupported = 8,
  OutOfResources = 9,
  DeviceLockedByAnotherLink = 11,
  NoLockHeldByThisLink = 12,
  IoTimeout = 15,
  IoError = 17,
  InvalidAddress = 21,
  Abort = 23,
  ChannelAlreadyEstablished = 29,
};

// Device_Flags.
inline constexpr std::uint32_t FlagWaitLock = 0x01;
inline constexpr std::uint32_t FlagEnd = 0x08;
inline constexpr std::uint32_t FlagTermCharSet = 0x80;

// Device_ReadResp's reason bits.
inline constexpr std::int32_t ReasonRequestCount = 0x01;
inline constexpr std::int32_t ReasonTermChar = 0x02;
inline constexpr std::int32_t ReasonEnd = 0x04;

// The status byte's message-available bit (MAV, IEEE 488.2): a response waits on the link.
inline constexpr std::uint8_t StbMessageAvailable = 0x10;

}  // namespace vxi11
