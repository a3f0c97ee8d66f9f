// How the tool prints what it found: text for people, JSON for scripts. Numbers never depend on
// the locale.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "protocol/GeneratorReading.h"
#include "text/FixedText.h"
#include "text/JsonWriter.h"

// "2026-12-17T08:42:33.123Z"
std::string timestampText(std::chrono::system_clock::time_point time);

// "generator 1: on, sine, 1000.000 Hz (tuning word 10737, synthesized 999.961 Hz)"
std::string readingText(const GeneratorReading& reading);
// A short form for watch lines: "gen1 on sine 1000.000 Hz"
std::string readingShortText(const GeneratorReading& reading);
void writeReadingJson(JsonWriter& json, const GeneratorReading& reading);
// Both generators of a report as a "generators" array.
void writeGeneratorsJson(JsonWriter& json, const TReportData& report);
