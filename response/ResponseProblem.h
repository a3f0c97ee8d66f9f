// Why response/ refused what it was asked (a range, a plan), in the words a user reads.
#pragma once

#include <string>

struct ResponseProblem {
  std::string message;
};
