/*
 * Walks the backend's devices, keeps those with the generator's IDs and the wanted serial number,
 * and tries to open each one kept. The strings are read before the open is tried, and a device
 * that refuses is still listed, with the reason. JSON gathers in one document printed after the
 * loop, while text lines go out device by device. Success means that something was listed, not
 * that it can be opened.
 */
#include "cli/ListCommand.h"

#include <optional>
#include <ostream>
#include <string>

#include "cli/OpenProbe.h"
#include "cli/Output.h"
#include "cli/ToolSession.h"
#include "device/hid/WideText.h"
#include "link/GeneratorChoice.h"
#include "link/GeneratorOpenFailureText.h"
#include "protocol/GeneratorIdentity.h"
#include "text/JsonWriter.h"

namespace {

// A device's string, or null when it has none.
void textOrNull(JsonWriter& json, const std::optional<std::u16string>& text) {
  if (text) {
    json.value(hid::utf8FromUtf16(*text));
  } else {
    json.null();
  }
}

}  // namespace

int runList(const Invocation& invocation, ToolContext& context) {
  auto backend = context.makeBackend();
  // With --serial, only the devices of that serial number; the others are not even opened.
  const GeneratorChoice choice{std::nullopt, invocation.serialNumber};
  JsonWriter json;
  json.beginObject().key("devices").beginArray();
  std::size_t found = 0;
  for (const auto& info : backend->listDevices()) {
    if (!HasGeneratorIds(info.vendorId, info.productId)) {
      continue;
    }
    auto serial = backend->serialNumberString(info.instanceId);
    // An empty serial string counts as none, so JSON shows null and the text line leaves the
    // serial out.
    if (serial && serial->empty()) {
      serial.reset();
    }
    if (!choice.admitsSerialNumber(serial.value_or(std::u16string()))) {
      continue;
    }
    // Counted before the open is tried: a device that is listed but cannot be opened still lets
    // the command end with ExitOk.
    ++found;
    const auto product = backend->productString(info.instanceId);
    const bool matches = product && ProductNameHasGeneratorTag(*product);
    const OpenProbe probe = probeOpen(*backend, info.instanceId);
    if (invocation.json) {
      json.beginObject();
      json.key("node").value(info.instanceId);
      json.key("vendor_id").value(info.vendorId);
      json.key("product_id").value(info.productId);
      json.key("product");
      textOrNull(json, product);
      json.key("serial_number");
      textOrNull(json, serial);
      json.key("matches_product_word").value(matches);
      json.key("openable").value(probe.opened);
      json.key("access_denied").value(probe.failure.accessDenied);
      if (probe.opened) {
        // The three keys stay, as null, so that each device object has the same set of keys.
        json.key("error_code").null().key("reason").null().key("message").null();
      } else {
        json.key("error_code").value(probe.failure.errorCode);
        json.key("reason").value(probe.failure.reason);
        json.key("message").value(generatorOpenFailureText(info.instanceId, probe.failure));
      }
      json.endObject();
      continue;
    }
    std::string line =
        info.instanceId + "  " +
        (product ? jsonQuoted(hid::utf8FromUtf16(*product)) : "(no product string)") + "  " +
        (serial ? "serial " + jsonQuoted(hid::utf8FromUtf16(*serial)) + "  " : std::string()) +
        (matches ? "generator" : "not a generator (no product word)") + "  ";
    if (probe.opened) {
      line += "can be opened";
    } else {
      line += "cannot be opened: " + openProblemText(info.instanceId, probe);
    }
    context.out << line << '\n';
  }
  json.endArray().endObject();
  if (invocation.json) {
    context.out << json.text() << '\n';
  }
  // With --json the document is already out at this point, its devices array empty, and the
  // failure follows it.
  if (found == 0) {
    return toolFailure(context, invocation.serialNumber ? choice.noneFoundText()
                                                        : "no HID device with the generator's IDs");
  }
  return ExitOk;
}
