#include "cli/InputsCommand.h"

#include <ostream>
#include <string>

#include "cli/ToolSession.h"
#include "text/JsonWriter.h"

namespace {

// The system's name as --input takes it, with any control character (none is expected) made
// visible rather than sent to the terminal.
std::string printable(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7f ? '?' : c;
  }
  return shown;
}

}  // namespace

int runListInputs(const Invocation& invocation, ToolContext& context) {
  if (!context.makeCapture) {
    return toolFailure(context, "this build has no sound-card capture");
  }
  const auto inputs = context.makeCapture()->listInputs();
  if (invocation.json) {
    JsonWriter json;
    json.beginObject().key("inputs").beginArray();
    for (const auto& input : inputs) {
      json.beginObject();
      json.key("device").value(input.device);
      json.key("description").value(input.description);
      json.key("default").value(input.isDefault);
      json.key("rate_hz");
      input.rateHz != 0 ? json.value(input.rateHz) : json.null();
      json.key("channels");
      input.channels != 0 ? json.value(input.channels) : json.null();
      json.endObject();
    }
    json.endArray().endObject();
    context.out << json.text() << '\n';
  } else {
    for (const auto& input : inputs) {
      // The description may hold several lines: quoted, they stay on the input's own.
      std::string line = printable(input.device) + "  " + jsonQuoted(input.description);
      if (input.rateHz != 0) {
        // Where --rate asks another, the system converts.
        line += "  " + std::to_string(input.rateHz) + " Hz, " + std::to_string(input.channels) +
                (input.channels == 1 ? " channel" : " channels");
      }
      if (input.isDefault) {
        line += "  default";
      }
      context.out << line << '\n';
    }
  }
  if (inputs.empty()) {
    return toolFailure(context, "the system lists no capture input");
  }
  return ExitOk;
}
