// The capture seam over WASAPI, in shared mode: the endpoint's own mix format, read as the audio
// engine delivers it (event-driven: the engine signals each period), converted to floats. The
// rate is the one asked for; where the endpoint mixes at another, the engine converts
// (AUTOCONVERTPCM), both channels alike, so gain and phase between them are kept.
// clang-format off
#include <windows.h>
#include <mmdeviceapi.h>
#include <audioclient.h>
// clang-format on

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/CaptureBackend.h"
#include "audio/wasapi/Apartment.h"
#include "audio/wasapi/ComRef.h"
#include "audio/wasapi/EndpointChoice.h"
#include "audio/wasapi/HresultText.h"
#include "audio/wasapi/MixFormat.h"
#include "audio/wasapi/SampleLayout.h"
#include "audio/wasapi/WasapiEndpoints.h"
#include "audio/wasapi/WasapiStream.h"

namespace audio {
namespace {

using namespace audio::wasapi;

// Half a second of buffer, as ALSA's: a busy machine (or an emulated one) may fall behind for a
// while without losing frames. In 100 ns units.
constexpr REFERENCE_TIME BufferDuration = 5'000'000;

std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Lets a unique_ptr give back memory that COM allocated, which must be released with CoTaskMemFree
// and not with delete.
struct CoTaskFree {
  void operator()(void* memory) const { CoTaskMemFree(memory); }
};

using Opened = base::Result<std::unique_ptr<CaptureStream>, CaptureProblem>;

// The endpoint's stream running in `format`, or why not. On a thread of the apartment.
Opened openOnApartment(const std::shared_ptr<Apartment>& apartment, const CaptureFormat& format) {
  // Wraps words as the failure type, so each step below can return its own message; the COM
  // references made so far are released on the way out.
  const auto problem = [&](const std::string& words) { return base::fail(CaptureProblem{words}); };
  ComRef<IMMDeviceEnumerator> enumerator;
  if (const HRESULT result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                              __uuidof(IMMDeviceEnumerator), enumerator.putVoid());
      FAILED(result)) {
    return problem("cannot capture from " + quoted(format.device) +
                   ": the system's audio endpoints cannot be reached: " + hresultText(result));
  }
  const auto listed = listCaptureEndpoints(*enumerator.get());
  if (!listed) {
    return problem("cannot capture from " + quoted(format.device) + ": " + listed.problem());
  }
  const auto chosen = chooseEndpoint(*listed, format.device);
  if (!chosen) {
    return problem("cannot open the capture endpoint " + quoted(format.device) + ": " +
                   chosen.problem());
  }
  const CaptureEndpoint& endpoint = listed->endpoints[*chosen];
  // Used in the messages only; the id stands in when the endpoint has no friendly name.
  const std::string name = quoted(endpoint.name.empty() ? endpoint.id : endpoint.name);

  ComRef<IMMDevice> device;
  ComRef<IAudioClient> client;
  HRESULT result = enumerator->GetDevice(wideOf(endpoint.id).c_str(), device.put());
  if (SUCCEEDED(result)) {
    result = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.putVoid());
  }
  if (FAILED(result)) {
    return problem("cannot open the capture endpoint " + name + ": " + hresultText(result));
  }
  WAVEFORMATEX* mixFormat = nullptr;
  if (result = client->GetMixFormat(&mixFormat); FAILED(result)) {
    return problem("the capture endpoint " + name + " gives no mix format: " + hresultText(result));
  }
  // Takes ownership only after the call has succeeded and frees the format on every later return.
  // It must outlive Initialize, because `asked` may point into it.
  const std::unique_ptr<WAVEFORMATEX, CoTaskFree> mix(mixFormat);
  auto layout = sampleLayoutOf(*mix);
  if (!layout) {
    return problem("the capture endpoint " + name + " cannot be used: it mixes " +
                   layout.problem());
  }
  // Extra channels are accepted: an endpoint with 8 passes when 2 are asked for. The layout keeps
  // the 8, since the frames in the buffer still hold them all.
  if (layout->channels < format.channels) {
    return problem("the capture endpoint " + name + " cannot be used: it gives " +
                   std::to_string(layout->channels) + " channel" +
                   (layout->channels == 1 ? "" : "s") + ", and the measurement needs " +
                   std::to_string(format.channels) +
                   ", one for the generator's output and one for the device under test's");
  }

  DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
  const WAVEFORMATEX* asked = mix.get();
  WAVEFORMATEXTENSIBLE atRate{};
  // Remembered because the layout's rate is overwritten below, while the refusal message still has
  // to name the endpoint's own rate.
  const unsigned mixRateHz = layout->rateHz;
  // Conversion is requested only when the rates differ: a 44100 Hz mix asked for at 48000 Hz gets
  // a new format and both conversion flags, and a 48000 Hz mix is opened with its format
  // untouched.
  if (mixRateHz != format.rateHz) {
    atRate = formatAtRate(*mix, *layout, format.rateHz);
    asked = &atRate.Format;
    flags |= AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    // The samples will arrive at the requested rate, so the layout handed to the stream must say
    // so.
    layout->rateHz = format.rateHz;
  }
  // Initialize has to succeed before the event, the capture service and Start below can be used.
  // The period is 0 because shared mode leaves it to the engine.
  if (result =
          client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, BufferDuration, 0, asked, nullptr);
      FAILED(result)) {
    if (mixRateHz != format.rateHz) {
      return problem("the capture endpoint " + name + " refuses " + std::to_string(format.rateHz) +
                     " Hz (it mixes at " + std::to_string(mixRateHz) +
                     " Hz; --rate chooses): " + hresultText(result));
    }
    return problem("the capture endpoint " + name + " cannot be opened: " + hresultText(result));
  }
  // Auto-reset and initially unsignalled: a wait that succeeds consumes the signal, so the next
  // one blocks until the engine signals again.
  HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (ready == nullptr) {
    return problem("the capture endpoint " + name +
                   " cannot be opened: " + hresultText(HRESULT_FROM_WIN32(GetLastError())));
  }
  ComRef<IAudioCaptureClient> capture;
  // The event must be set before Start, since a client initialized for event callbacks does not
  // start without one. Each step runs only if the one before it succeeded, so `result` holds the
  // first failure.
  result = client->SetEventHandle(ready);
  if (SUCCEEDED(result)) {
    result = client->GetService(__uuidof(IAudioCaptureClient), capture.putVoid());
  }
  if (SUCCEEDED(result)) {
    result = client->Start();
  }
  if (FAILED(result)) {
    // Both references are released before the handle is closed, so the client never holds an event
    // that is already gone.
    capture.reset();
    client.reset();
    CloseHandle(ready);
    return problem("the capture endpoint " + name + " cannot start: " + hresultText(result));
  }
  // From here the stream is given the client, the capture service and the event handle; nothing in
  // this function closes the handle once Start has succeeded.
  return std::unique_ptr<CaptureStream>(
      std::make_unique<WasapiStream>(apartment, std::move(client), std::move(capture), ready,
                                     *layout, format.channels, endpoint.name));
}

class WasapiCaptureBackend final : public CaptureBackend {
 public:
  // Has no way to report a problem: if COM, the enumerator or the listing fails, the caller gets
  // an empty list, the same as on a system without inputs.
  std::vector<CaptureInput> listInputs() override {
    std::vector<CaptureInput> inputs;
    const auto apartment = Apartment::hold();
    if (!apartment) {
      return inputs;
    }
    (*apartment)->run([&] {
      // Lives inside the work, so it is released on the apartment's thread before that thread
      // ends.
      ComRef<IMMDeviceEnumerator> enumerator;
      if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                  __uuidof(IMMDeviceEnumerator), enumerator.putVoid()))) {
        return;
      }
      const auto listed = listCaptureEndpoints(*enumerator.get());
      if (!listed) {
        return;
      }
      for (const CaptureEndpoint& endpoint : listed->endpoints) {
        inputs.push_back({endpoint.id, endpoint.name, endpoint.isDefault, endpoint.mixRateHz,
                          endpoint.mixChannels});
      }
    });
    return inputs;
  }

  Opened open(const CaptureFormat& format) override {
    auto apartment = Apartment::hold();
    if (!apartment) {
      return base::fail(CaptureProblem{"cannot capture from " + quoted(format.device) + ": " +
                                       apartment.problem()});
    }
    // Starts empty because run() returns nothing: the work fills it by reference. run() joins its
    // thread before it returns, so the value is there when it is moved out below.
    std::optional<Opened> opened;
    (*apartment)->run([&] { opened.emplace(openOnApartment(*apartment, format)); });
    return std::move(*opened);
  }
};

}  // namespace

// Costs nothing by itself: COM is first touched when inputs are listed or a stream is opened, and
// each of those calls holds the apartment anew.
std::unique_ptr<CaptureBackend> makeSystemCaptureBackend() {
  return std::make_unique<WasapiCaptureBackend>();
}

}  // namespace audio
