/*
 * Resolves a text to an index in the endpoint list by trying exact, case-sensitive matches in a
 * fixed order. An id wins over a name, and a name over the word for the default, so an endpoint
 * whose friendly name is "default" is taken before the system's default.
 */
#include "audio/wasapi/EndpointChoice.h"

namespace audio::wasapi {

namespace {
constexpr const char* DefaultInput = "default";
constexpr const char* HowToList = "`tivolanctl response --list-inputs` lists them";
}  // namespace

base::Result<std::size_t, std::string> chooseEndpoint(const EndpointList& list,
                                                      const std::string& text) {
  const auto& endpoints = list.endpoints;
  for (std::size_t i = 0; i < endpoints.size(); ++i) {
    if (endpoints[i].id == text) {
      return i;
    }
  }
  std::vector<std::size_t> named;
  for (std::size_t i = 0; i < endpoints.size(); ++i) {
    if (endpoints[i].name == text) {
      named.push_back(i);
    }
  }
  if (named.size() == 1) {
    return named.front();
  }
  // Two endpoints named "Mic" with ids A and B give "2 capture endpoints are named "Mic": give
  // one's id instead (A, B)"; taking the first would hide the ambiguity.
  if (named.size() > 1) {
    std::string ids;
    for (const std::size_t i : named) {
      ids += ids.empty() ? "" : ", ";
      ids += endpoints[i].id;
    }
    return base::fail(std::to_string(named.size()) + " capture endpoints are named \"" + text +
                      "\": give one's id instead (" + ids + ")");
  }
  if (text == DefaultInput) {
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
      if (endpoints[i].isDefault) {
        return i;
      }
    }
    std::string problem = "the system has no default capture endpoint";
    if (!list.noDefault.empty()) {
      problem += ": ";
      problem += list.noDefault;
    }
    return base::fail(problem);
  }
  std::string problem = "no active capture endpoint has the name or id \"";
  problem += text;
  problem += "\" (";
  problem += HowToList;
  problem += ')';
  return base::fail(problem);
}

}  // namespace audio::wasapi
