// Why a plot could not be written, for the user (the file's name included).
#pragma once

#include <string>

struct PlotProblem {
  std::string message;
};
