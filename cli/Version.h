// The version the tool reports, the project's own.
#pragma once

#include <string_view>

#ifndef TIVOLAN_VERSION
#error "the build sets TIVOLAN_VERSION"
#endif
inline constexpr std::string_view TivolanVersion = TIVOLAN_VERSION;
