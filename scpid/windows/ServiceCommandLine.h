// The command line the Service Control Manager starts the service with: this program, --service,
// and the options given to --install-service, each quoted as CommandLineToArgvW (and the C
// runtime that gives main its arguments) splits them back.
#pragma once

#include <string>
#include <vector>

// One argument as it is written on a command line: as it is when nothing in it needs quoting.
std::wstring quotedArgument(const std::wstring& argument);

// "<program> --service <arguments...>", each quoted.
std::wstring serviceCommandLine(const std::wstring& program,
                                const std::vector<std::wstring>& arguments);
