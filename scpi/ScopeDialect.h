// The generator dialect that oscilloscopes with a Bode plot (Siglent SDS1000X-E, SDS2000X Plus,
// SDS800X HD and their kin) speak to an external generator, as to their maker's own SDG
// generators. A sweep goes:
//
//   IDN-SGLT-PRI?                                     who is there
//   C1:OUTP LOAD,50;BSWV WVTP,SINE,PHSE,0,FRQ,15000,AMP,2,OFST,0;OUTP ON
//   C1:BSWV?                                          read back (the scopes do not check it)
//   C1:BSWV FRQ,10   C1:BSWV FRQ,20   ...             one line per step
//   C1:OUTP OFF
//
// Commands are the channel (C1, C2: the generators) and a header; parameters are key,value
// pairs in any order. This half is pure: what a command's parameters ask and what a query
// answers. The executor runs it (scpi/Executor.h) on every line the daemon takes, whatever
// transport brought it.
//
// Refusing: the dialect's generators answer no command and refuse one by leaving it undone,
// with the error in their status registers; the sweep goes on with the next line. So does
// the executor: a refused command sends nothing, its error goes to the queue and the log,
// and the rest of its line still runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "scpi/ProgramMessage.h"
#include "scpi/ScpiError.h"

namespace scpi::scope {

// What IDN-SGLT-PRI? answers: the query's header, then a model of the SDG family. The scopes
// look for that form (the answer of every generator they drive); SDG0000X is a model no real
// generator has, so it names the family the scope needs without passing for any instrument.
inline constexpr std::string_view IdentityAnswer = "IDN-SGLT-PRI SDG0000X";

// The dialect's settings that this generator has fixed: its level and offset, its phase (which
// the report does not carry), its load (its level does not depend on one) and its polarity.
// A command may give them: they are taken, change nothing, and the queries answer them as the
// generator has them.
enum class FixedSetting { Amplitude, Offset, Phase, Load, Polarity };
inline constexpr std::size_t FixedSettingCount = 5;
// For the log, the first time a client gives the setting: what the generator keeps instead.
std::string_view fixedSettingNote(FixedSetting setting);

// What C#:BSWV asks: the waveform and the frequency when given, and the fixed settings given.
struct BasicWaveChange {
  std::optional<std::uint16_t> ctrlWord;
  std::optional<double> frequencyHz;
  std::vector<FixedSetting> taken;
};
// WVTP SINE, SQUARE or RAMP (the generator's triangle: a ramp of 50 % symmetry); FRQ in hertz,
// bare or with HZ, KHZ or MHZ; AMP and OFST in volts (bare or V), PHSE in degrees (bare). The
// error when a key or a value is not one of those, or a key has no value.
base::Result<BasicWaveChange, Error> basicWaveChange(const std::vector<Parameter>& parameters);

// What C#:OUTP asks: on or off when given, and the fixed settings given.
struct OutputChange {
  std::optional<bool> running;
  std::vector<FixedSetting> taken;
};
// ON, OFF, LOAD,<ohms>|HZ and PLRT,NOR, in any order. The error for anything else (PLRT,INVT
// among them: the generator cannot invert its output).
base::Result<OutputChange, Error> outputChange(const std::vector<Parameter>& parameters);

// C#:BSWV?'s answer, the fixed settings as the generator has them:
// "C1:BSWV WVTP,SINE,FRQ,15000HZ,AMP,2.191V,OFST,0V,PHSE,0".
std::string basicWaveAnswer(int gen, std::uint16_t ctrlWord, double frequencyHz);
// C#:OUTP?'s answer: "C1:OUTP ON,LOAD,HZ,PLRT,NOR".
std::string outputAnswer(int gen, bool running);

}  // namespace scpi::scope
