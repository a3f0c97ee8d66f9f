// How response prints its steps: a table for people, JSON lines for scripts, CSV for spreadsheets.
// The same keys everywhere, with the unit in the name; what was not measured is null, "-" in the
// table and empty in CSV, never an infinity.
#pragma once

#include <string>
#include <vector>

#include "measure/ResponsePoint.h"

std::string responseTableHeader();
std::string responseTableRow(const ResponsePoint& point);
std::string responseJsonLine(const ResponsePoint& point, std::size_t steps);
std::string responseCsv(const std::vector<ResponsePoint>& points);
