// tivolanctl: the Tivolan generator from the command line, for scripts and test rigs.
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/Tool.h"
#include "cli/ToolCapture.h"
#include "cli/ToolChangeSource.h"
#include "device/hid/SystemHidBackend.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  ToolContext context{std::cout, std::cerr, hid::makeSystemHidBackend, makeToolChangeSource};
  context.makeCapture = makeToolCapture;
  try {
    return runTool(args, context);
  } catch (const std::exception& error) {
    std::cerr << "tivolanctl: " << error.what() << '\n';
    return ExitFailure;
  }
}
