// tivolan-response.exe's command line, the Qt window's options and --svg: they fill in the
// window's settings; --start measures at once, and --csv, --png, --svg and --quit make an
// unattended run write its results and end. Declared once, in one table (options/).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "measure/StepAnalysis.h"
#include "options/OptionParser.h"

struct ResponseOptions {
  std::optional<int> gen;
  std::optional<double> fromHz;
  std::optional<double> toHz;
  std::optional<int> steps;
  bool linear = false;
  std::optional<int> settleMs;
  std::optional<std::string> input;  // UTF-8
  std::optional<ReferenceInput> reference;
  bool start = false;
  std::optional<std::string> csv;  // UTF-8 paths
  std::optional<std::string> png;
  std::optional<std::string> svg;
  bool quit = false;
  bool help = false;
  bool version = false;
};

// The options, or what is wrong with the command line (without the program's name).
base::Result<ResponseOptions, options::Problem> parseResponseOptions(
    const std::vector<std::string_view>& args);
std::string responseHelpText();
