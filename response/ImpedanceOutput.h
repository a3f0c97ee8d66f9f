// How response prints a step's impedance (measure/Impedance.h), after every other column: the
// magnitude in ohms and the phase in degrees, or the step's verdict where there is no number
// ("open", "short"); and the .zma file speaker-design programs read: one line a step,
// "frequency ohms degrees", separated by spaces, the steps with a verdict left out.
#pragma once

#include <string>
#include <vector>

#include "measure/ResponsePoint.h"

class JsonWriter;

// Each starts with the separator that sets it apart from the columns before it.
std::string impedanceTableHeader();
std::string impedanceTableCells(const ResponsePoint& point);
// "impedance_ohm", "impedance_deg" (null with a verdict) and "impedance_verdict" ("measured",
// "open", "short"; null when the step has no impedance).
void impedanceJson(JsonWriter& json, const ResponsePoint& point);
std::vector<std::string> impedanceCsvKeys();
std::string impedanceCsvCells(const ResponsePoint& point);

std::string impedanceZma(const std::vector<ResponsePoint>& points);
