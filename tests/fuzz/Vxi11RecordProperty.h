// The daemon's RPC path on an arbitrary TCP stream: record marking, the call and reply messages,
// and the VXI-11 core and abort channels and the port mapper behind them, with small bounds.
//
// Whatever the bytes: nothing throws; the record reader holds no record past its bound and takes
// nothing once broken; every reply answers its call's xid as a reply; a call that may wait no
// longer is never deferred; a read gives at most the bytes asked for; the links never pass their
// bound; every line the instrument runs is within the message bound and holds no newline, also
// those run after a held *OPC? (held while a run INIT started goes on, until ABOR); and once both
// callers are gone no link and no held line is left.
//
// Input: a byte giving the size of the pieces the stream comes in (1 to 64), a byte whose bits say
// which of two callers sends each of the first eight records (then they alternate), then the
// stream.
#pragma once

#include <cstdint>
#include <span>

#include "tests/fuzz/Verdict.h"

namespace fuzz {

Verdict checkVxi11Records(std::span<const std::uint8_t> input);

}  // namespace fuzz
