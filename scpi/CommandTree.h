// The generator's commands as SCPI headers: which header names which command, for which
// generator, in which forms. A header matches a command by each node's long form ("FREQuency")
// or short form ("FREQ") in any case, optional nodes ([:CW]) may be left out, and a node that
// takes a numeric suffix (SOURce[1|2], OUTPut[1|2], C[1|2]) names the generator, 1 when left out.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "base/Result.h"
#include "scpi/ProgramMessage.h"
#include "scpi/ScpiError.h"

namespace scpi {

enum class Command {
  // IEEE 488.2 common commands
  Identify,           // *IDN?
  Reset,              // *RST
  ClearStatus,        // *CLS
  EventStatus,        // *ESR?
  EventStatusEnable,  // *ESE, *ESE?
  StatusByte,         // *STB?
  OperationComplete,  // *OPC, *OPC?
  Wait,               // *WAI
  SelfTest,           // *TST?
  Save,               // *SAV n
  Recall,             // *RCL n
  // SCPI's trigger subsystem: every generator whose FREQuency:MODE is SWEep or LIST
  Initiate,  // INITiate[:IMMediate]
  Abort,     // ABORt
  // The generator's commands
  Frequency,             // [SOURce#:]FREQuency[:CW|:FIXed]
  SynthesizedFrequency,  // [SOURce#:]FREQuency:SYNThesized?
  FrequencyMode,         // [SOURce#:]FREQuency:MODE CW|FIXed|SWEep|LIST
  SweepStart,            // [SOURce#:]SWEep:STARt, [SOURce#:]FREQuency:STARt
  SweepStop,             // [SOURce#:]SWEep:STOP, [SOURce#:]FREQuency:STOP
  SweepPoints,           // [SOURce#:]SWEep:POINts
  SweepSpacing,          // [SOURce#:]SWEep:SPACing LINear|LOGarithmic
  SweepDwell,            // [SOURce#:]SWEep:DWELl
  SweepDirection,        // [SOURce#:]SWEep:DIRection UP|DOWN
  SweepCount,            // [SOURce#:]SWEep:COUNt
  SweepLateness,         // [SOURce#:]SWEep:LATEness?
  ListFrequency,         // [SOURce#:]LIST:FREQuency f1,f2,...
  ListDwell,             // [SOURce#:]LIST:DWELl d or d1,d2,...
  Function,              // [SOURce#:]FUNCtion[:SHAPe]
  Output,                // OUTPut#[:STATe]
  ErrorNext,             // SYSTem:ERRor[:NEXT]?
  ErrorCount,            // SYSTem:ERRor:COUNt?
  Version,               // SYSTem:VERSion?
  // The generator dialect of the scopes whose Bode plot drives an external generator
  // (scpi/ScopeDialect.h): C1 and C2 name the generators.
  ScopeIdentify,  // IDN-SGLT-PRI?
  BasicWave,      // C#:BaSic_WaVe, C#:BSWV?
  ChannelOutput,  // C#:OUTPut, C#:OUTP?
};

struct ResolvedCommand {
  Command command;
  int generator = 1;
  // The header's nodes from the root, as resolved: all but the last are the current path for the
  // next unit of the line.
  std::vector<Mnemonic> fullHeader;
};

// The command a unit's header names, given the nodes that the previous unit of the line left as
// the current path (empty at the start of a line; a ':' in front of the header starts from the
// root). A header that names no command there is tried under each path above it, then from the
// root, so "SOUR2:FREQ:CW 1;FUNC SQU" reaches SOURce2:FUNCtion and "SOUR2:FREQ 1;OUTP ON" OUTPut.
// The error: -113 for an unknown header or a form the command does not have (a query of a command
// without one, or the other way round), -114 for a numeric suffix out of range.
base::Result<ResolvedCommand, Error> resolveHeader(const ProgramUnit& unit,
                                                   std::span<const Mnemonic> currentPath);

}  // namespace scpi
