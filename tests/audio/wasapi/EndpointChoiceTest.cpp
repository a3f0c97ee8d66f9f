/*
 * Checks how a text given as an input is resolved to one endpoint of a list, or to a problem that
 * explains the refusal. A table pairs each list and text with either the expected index or the
 * words the problem must contain, and a single test walks through it. No audio device is involved,
 * since the lists are written out here.
 */
#include "audio/wasapi/EndpointChoice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using audio::wasapi::EndpointList;

// Has to stay above Cases, which copies it while the globals are initialised in order of
// definition. The expected indexes count from zero in this list, so reordering it changes them:
// the text ending in {a} is the id of entry 0 and the name of entry 4, and 0 must win.
const EndpointList Endpoints = {{
                                    {"{0.0.1.00000000}.{a}", "Microphone (USB Audio)", false},
                                    {"{0.0.1.00000000}.{b}", "Line In (Realtek)", true},
                                    {"{0.0.1.00000000}.{c}", "Twin", false},
                                    {"{0.0.1.00000000}.{d}", "Twin", false},
                                    // A name that is another endpoint's id: the id wins.
                                    {"{0.0.1.00000000}.{e}", "{0.0.1.00000000}.{a}", false},
                                },
                                {}};

struct ChoiceCase {
  std::string name;
  EndpointList list;
  std::string text;
  std::optional<std::size_t> chosen;  // or a problem containing `words`
  std::vector<std::string> words;
};

// Where the system reports no default, the one listed endpoint must not be taken in its place.
const std::vector<ChoiceCase> Cases = {
    {"an id", Endpoints, "{0.0.1.00000000}.{c}", 2, {}},
    {"a friendly name", Endpoints, "Microphone (USB Audio)", 0, {}},
    {"an id before a name that reads the same", Endpoints, "{0.0.1.00000000}.{a}", 0, {}},
    {"default: the endpoint marked so", Endpoints, "default", 1, {}},
    {"a name two endpoints share",
     Endpoints,
     "Twin",
     std::nullopt,
     {"2 capture endpoints are named \"Twin\"", "{0.0.1.00000000}.{c}, {0.0.1.00000000}.{d}"}},
    {"a name nobody has",
     Endpoints,
     "Speakers",
     std::nullopt,
     {"no active capture endpoint has the name or id \"Speakers\"", "--list-inputs"}},
    {"names are matched whole and in their case",
     Endpoints,
     "microphone (usb audio)",
     std::nullopt,
     {"\"microphone (usb audio)\""}},
    {"default where the system has none, in its words",
     {{{"{x}", "Line In", false}}, "Element not found. (HRESULT 0x80070490)"},
     "default",
     std::nullopt,
     {"the system has no default capture endpoint: Element not found. (HRESULT 0x80070490)"}},
    {"default where there is no endpoint at all",
     {{}, "Element not found. (HRESULT 0x80070490)"},
     "default",
     std::nullopt,
     {"no default capture endpoint", "0x80070490"}},
    {"a name where there is no endpoint at all",
     {{}, {}},
     "Line In",
     std::nullopt,
     {"\"Line In\""}},
};

TEST(EndpointChoice, FindsTheEndpointAnInputNamesOrSaysWhyNot) {
  for (const ChoiceCase& c : Cases) {
    SCOPED_TRACE(c.name);
    const auto chosen = audio::wasapi::chooseEndpoint(c.list, c.text);
    if (c.chosen) {
      ASSERT_TRUE(chosen) << chosen.problem();
      EXPECT_EQ(*chosen, *c.chosen);
      continue;
    }
    // The index is read for the message only if the assertion fails, which is when there is one.
    ASSERT_FALSE(chosen) << "chose " << *chosen;
    for (const std::string& word : c.words) {
      EXPECT_NE(chosen.problem().find(word), std::string::npos)
          << "\"" << word << "\" not in: " << chosen.problem();
    }
  }
}

}  // namespace
