#include "scpid/windows/ServiceCommandLine.h"

std::wstring quotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  // CommandLineToArgvW's rules: backslashes are plain unless a quote follows them, where they
  // are doubled and the quote escaped; those before the closing quote are doubled too.
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  result.append(backslashes * 2, L'\\');
  result += L'"';
  return result;
}

std::wstring serviceCommandLine(const std::wstring& program,
                                const std::vector<std::wstring>& arguments) {
  std::wstring line = quotedArgument(program);
  line += L" --service";
  for (const std::wstring& argument : arguments) {
    line += L' ';
    line += quotedArgument(argument);
  }
  return line;
}
