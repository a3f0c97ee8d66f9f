// tivolanctl response --list-inputs over a capture backend that lists what a system might: the
// inputs as --input takes them, the default marked, in text and JSON, and the generator never
// touched.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/CaptureBackend.h"
#include "cli/Tool.h"
#include "tests/cli/JsonReader.h"

namespace {

// Gives back the list it was built with. open() fails each time, so listing has to work without
// opening an input.
class ListedInputs final : public audio::CaptureBackend {
 public:
  explicit ListedInputs(std::vector<audio::CaptureInput> inputs) : inputs_(std::move(inputs)) {}
  std::vector<audio::CaptureInput> listInputs() override { return inputs_; }
  base::Result<std::unique_ptr<audio::CaptureStream>, audio::CaptureProblem> open(
      const audio::CaptureFormat&) override {
    return base::fail(audio::CaptureProblem{"listing only"});
  }

 private:
  std::vector<audio::CaptureInput> inputs_;
};

// A rate and a channel count of 0 mean that the system does not say; the first two inputs are
// such.
const std::vector<audio::CaptureInput> Inputs = {
    {"default", "Default ALSA Output (currently PipeWire Media Server)", true, 0, 0},
    {"hw:CARD=Loopback,DEV=1", "Loopback, Loopback PCM\nthe card's device itself", false, 0, 0},
    // Names come from the system: a control character in one is not sent to the terminal.
    {"{0.0.1.00000000}.{b}\x1b[2J", "Line In \"Realtek\"", false, 44100, 2},
    {"{0.0.1.00000000}.{c}", "Microphone", false, 16000, 1},
};

// Asking for the HID backend sets generatorTouched_, which is how the tests see that a listing
// leaves the generator alone.
class InputsCommandTest : public ::testing::Test {
 protected:
  InputsCommandTest() : context_(out_, err_, {}, {}) {
    context_.makeBackend = [this]() -> std::unique_ptr<hid::HidBackend> {
      generatorTouched_ = true;
      return nullptr;
    };
    // Reads inputs_ at the time of the call, so a test can change the list after the fixture is
    // built, as the one with no input does.
    context_.makeCapture = [this] { return std::make_unique<ListedInputs>(inputs_); };
  }

  // The words are views, here of string literals, which outlive the call; unlike words cut from a
  // line, they need no storage of their own.
  int run(std::vector<std::string_view> words) {
    out_.str("");
    err_.str("");
    return runTool(words, context_);
  }

  std::vector<audio::CaptureInput> inputs_ = Inputs;
  bool generatorTouched_ = false;
  std::ostringstream out_;
  std::ostringstream err_;
  ToolContext context_;
};

TEST_F(InputsCommandTest, ListsEachInputOnALineOfItsOwnWithTheDefaultMarked) {
  ASSERT_EQ(run({"response", "--list-inputs"}), ExitOk) << err_.str();
  // The newline in a description is printed as a backslash and an n, which keeps the input on one
  // line. The escape character in a device name becomes "?", quotes get a backslash, and an
  // unknown format is left out rather than printed as 0.
  EXPECT_EQ(out_.str(),
            "default  \"Default ALSA Output (currently PipeWire Media Server)\"  default\n"
            "hw:CARD=Loopback,DEV=1  \"Loopback, Loopback PCM\\nthe card's device itself\"\n"
            "{0.0.1.00000000}.{b}?[2J  \"Line In \\\"Realtek\\\"\"  44100 Hz, 2 channels\n"
            "{0.0.1.00000000}.{c}  \"Microphone\"  16000 Hz, 1 channel\n");
  EXPECT_EQ(err_.str(), "");
  EXPECT_FALSE(generatorTouched_);
}

TEST_F(InputsCommandTest, ListsThemAsOneJsonDocument) {
  ASSERT_EQ(run({"response", "--list-inputs", "--json"}), ExitOk) << err_.str();
  const auto read = JsonReader::read(out_.str());
  ASSERT_TRUE(read) << out_.str();
  const JsonArray& inputs = (*read)["inputs"].array();
  ASSERT_EQ(inputs.size(), Inputs.size());
  for (std::size_t i = 0; i < Inputs.size(); ++i) {
    SCOPED_TRACE(i);
    // JSON can carry a control character escaped, so here the name comes back whole, where the
    // text listing has a "?" in it.
    EXPECT_EQ(inputs[i]["device"].string(), Inputs[i].device);
    EXPECT_EQ(inputs[i]["description"].string(), Inputs[i].description);
    EXPECT_EQ(inputs[i]["default"].boolean(), Inputs[i].isDefault);
    // A format the system does not say is null, never a made-up number.
    if (Inputs[i].rateHz == 0) {
      EXPECT_TRUE(inputs[i]["rate_hz"].isNull());
      EXPECT_TRUE(inputs[i]["channels"].isNull());
    } else {
      EXPECT_EQ(inputs[i]["rate_hz"].number(), Inputs[i].rateHz);
      EXPECT_EQ(inputs[i]["channels"].number(), Inputs[i].channels);
    }
  }
  EXPECT_FALSE(generatorTouched_);
}

TEST_F(InputsCommandTest, NoInputOrNoCaptureIsTheWorldSayingNo) {
  inputs_.clear();
  EXPECT_EQ(run({"response", "--list-inputs"}), ExitFailure);
  EXPECT_EQ(err_.str(), "tivolanctl: the system lists no capture input\n");
  EXPECT_EQ(out_.str(), "");
  // An empty maker stands for a build without sound-card capture, which has its own message, apart
  // from that of an empty list.
  context_.makeCapture = nullptr;
  EXPECT_EQ(run({"response", "--list-inputs", "--json"}), ExitFailure);
  EXPECT_EQ(err_.str(), "tivolanctl: this build has no sound-card capture\n");
  EXPECT_FALSE(generatorTouched_);
}

TEST_F(InputsCommandTest, TakesNoMeasurementOption) {
  EXPECT_EQ(run({"response", "--list-inputs", "--gen", "1"}), ExitUsage);
  EXPECT_EQ(err_.str(),
            "tivolanctl: response --list-inputs takes no other option but --json "
            "(--gen given)\n");
  // The order does not matter: an option given before --list-inputs is refused as well.
  EXPECT_EQ(run({"response", "--input", "hw:1", "--list-inputs"}), ExitUsage);
  EXPECT_NE(err_.str().find("(--input given)"), std::string::npos) << err_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_FALSE(generatorTouched_);
}

}  // namespace
