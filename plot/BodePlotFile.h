// A response drawn to a file, as SVG or PNG by the file's name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "measure/ResponsePoint.h"

// Empty when written; otherwise why not, for the user.
std::optional<std::string> writeBodePlot(const std::string& path,
                                         const std::vector<ResponsePoint>& points);
