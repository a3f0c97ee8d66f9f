// What tivolan-response.exe and its demo run: the command line (ResponseCommandLine.h), the
// window the program makes, shown, and for --start an unattended measurement whose end is said
// on standard error ("tivolan-response: Measured 31 steps."), written to the files asked for,
// and with --quit the program's end: 0 when every step was measured and every file written, 1
// otherwise; 2 for a wrong command line.
#pragma once

#include <functional>
#include <memory>

#include "win32-response/ResponseWindow.h"

int runResponseProgram(const std::function<std::unique_ptr<ResponseWindow>()>& makeWindow,
                       int showCommand);
