// An RGB image as a PNG file: one IDAT of zlib-compressed rows, filter type 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Result.h"
#include "plot/PlotProblem.h"

// rgb holds the rows top to bottom, three bytes a pixel.
std::string pngBytes(int width, int height, const std::vector<std::uint8_t>& rgb);
// The same as a file.
base::Result<void, PlotProblem> writePng(const std::string& path, int width, int height,
                                         const std::vector<std::uint8_t>& rgb);
