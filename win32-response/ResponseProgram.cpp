/*
 * Runs the program from command line to exit code. Wrong options, help and version end it before a
 * window exists; otherwise the options are written into a new window, which is shown before the
 * message loop takes over. With start given, the hook for the measurement's end is set before
 * startSoon() posts the request. That hook writes the files and may close the window, whose exit
 * code the loop then returns.
 */
#include "win32-response/ResponseProgram.h"

#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "options/OptionParser.h"
#include "win32-response/WideUtf8.h"
#include "win32/MessageLoop.h"

namespace {

constexpr std::string_view Program = "tivolan-response";

// The arguments after the program's name, as UTF-8.
std::vector<std::string> commandLineArguments() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    args.push_back(win32::Utf8FromWide(words[i]));
  }
  // The words share one block, so a single call frees them, after each was copied as UTF-8.
  LocalFree(words);
  return args;
}

}  // namespace

int runResponseProgram(const std::function<std::unique_ptr<ResponseWindow>()>& makeWindow,
                       int showCommand) {
  const std::vector<std::string> args = commandLineArguments();
  // The views point into args, which therefore has to outlive the parsing.
  const auto parsed = parseResponseOptions(std::vector<std::string_view>(args.begin(), args.end()));
  if (!parsed) {
    return options::endWithoutRun(Program, {}, parsed.problem(), std::cout, std::cerr);
  }
  const ResponseOptions& options = parsed.value();
  if (options.help || options.version) {
    return options::endWithoutRun(Program,
                                  options.help ? responseHelpText() : options::versionText(Program),
                                  {}, std::cout, std::cerr);
  }

  const std::unique_ptr<ResponseWindow> window = makeWindow();
  window->applyOptions(options);
  window->Show(showCommand);
  if (options.start) {
    ResponseWindow& shown = *window;
    shown.measurementEnded = [&shown, &options](bool ok, const std::wstring& text) {
      std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(Program.size()), Program.data(),
                   win32::Utf8FromWide(text).c_str());
      std::fflush(stderr);
      bool written = true;
      if (options.csv) {
        // The export stands before "&& written", so a failed file does not keep the later ones
        // from being written.
        written = shown.exportCsv(win32::WideFromUtf8(*options.csv)) && written;
      }
      if (options.png) {
        written = shown.exportPng(win32::WideFromUtf8(*options.png)) && written;
      }
      if (options.svg) {
        written = shown.exportSvg(win32::WideFromUtf8(*options.svg)) && written;
      }
      if (!written) {
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(Program.size()), Program.data(),
                     win32::Utf8FromWide(shown.statusText()).c_str());
      }
      if (options.quit) {
        shown.closeWith(ok && written ? 0 : 1);
      }
    };
    shown.startSoon();
  }
  return win32::RunMessageLoop(window->handle());
}
