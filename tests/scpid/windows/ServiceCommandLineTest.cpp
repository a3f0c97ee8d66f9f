// The service's command line as Windows splits it again: the system's own CommandLineToArgvW
// must give back the program, --service and every argument exactly, whatever spaces, quotes and
// backslashes they hold.
#include "scpid/windows/ServiceCommandLine.h"

#include <windows.h>
// After windows.h: it needs its types.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null result from CommandLineToArgvW becomes an empty list, which can't equal the expected one,
// since that holds at least the program and --service.
std::vector<std::wstring> splitBySystem(const std::wstring& line) {
  int count = 0;
  wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> arguments;
  if (split == nullptr) {
    return arguments;
  }
  arguments.assign(split, split + count);
  // The pointers and their strings sit in one block that the caller must free with LocalFree. The
  // assign above has already copied each string into a wstring, so nothing returned points into
  // it.
  LocalFree(split);
  return arguments;
}

TEST(ServiceCommandLine, TheSystemSplitsItBackIntoTheSameArguments) {
  struct Case {
    const char* name;
    std::wstring program;
    std::vector<std::wstring> arguments;
  };
  // Backslashes are literal unless a quote follows them. The two before the quote in a\\"b
  // therefore need five on the line: four for the pair and one to escape the quote. The one ending
  // "end \" must be doubled, or it would escape the closing quote that the space makes necessary.
  const Case cases[] = {
      {"plain options", L"C:\\Tivolan\\tivolan-scpid.exe", {L"--listen", L"0.0.0.0:5025"}},
      {"a program under Program Files",
       L"C:\\Program Files\\Tivolan\\tivolan-scpid.exe",
       {L"--simulate"}},
      {"a serial number with a space", L"C:\\t.exe", {L"--serial", L"TV 0042"}},
      {"an empty argument", L"C:\\t.exe", {L"--serial", L""}},
      {"a quote inside", L"C:\\t.exe", {L"--serial", L"say \"hi\""}},
      {"backslashes before a quote", L"C:\\t.exe", {L"--serial", L"a\\\\\"b"}},
      {"a trailing backslash with a space", L"C:\\t.exe", {L"--serial", L"end \\"}},
      {"backslashes alone", L"C:\\t.exe", {L"--serial", L"a\\\\b\\"}},
      {"a tab", L"C:\\t.exe", {L"--serial", L"a\tb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring line = serviceCommandLine(c.program, c.arguments);
    std::vector<std::wstring> expected{c.program, L"--service"};
    expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(splitBySystem(line), expected);
  }
}

// Compares the exact text, because the round trip above would also pass with needless quotes.
TEST(ServiceCommandLine, WhatNeedsNoQuotingIsLeftAsItIs) {
  EXPECT_EQ(serviceCommandLine(L"C:\\t.exe", {L"--listen", L"[::]:5025"}),
            L"C:\\t.exe --service --listen [::]:5025");
}

}  // namespace
