#include "audio/wasapi/WasapiEndpoints.h"

// clang-format off
#include <audioclient.h>
#include <propsys.h>
// The friendly name's property key, defined here rather than taken from a library.
#include <initguid.h>
#include <functiondiscoverykeys_devpkey.h>
// clang-format on

#include "audio/wasapi/ComRef.h"
#include "audio/wasapi/HresultText.h"

namespace audio::wasapi {
namespace {

std::string endpointId(IMMDevice& device) {
  wchar_t* id = nullptr;
  if (FAILED(device.GetId(&id)) || id == nullptr) {
    return {};
  }
  std::string text = utf8Of(id);
  CoTaskMemFree(id);
  return text;
}

// Empty when the endpoint's property store gives none.
std::string friendlyName(IMMDevice& device) {
  ComRef<IPropertyStore> properties;
  if (FAILED(device.OpenPropertyStore(STGM_READ, properties.put()))) {
    return {};
  }
  PROPVARIANT value;
  PropVariantInit(&value);
  std::string name;
  if (SUCCEEDED(properties->GetValue(PKEY_Device_FriendlyName, &value)) && value.vt == VT_LPWSTR) {
    name = utf8Of(value.pwszVal);
  }
  PropVariantClear(&value);
  return name;
}

// The endpoint's mix format, as the engine would give it to a stream.
void readMixFormat(IMMDevice& device, CaptureEndpoint& endpoint) {
  ComRef<IAudioClient> client;
  if (FAILED(device.Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.putVoid()))) {
    return;
  }
  WAVEFORMATEX* mix = nullptr;
  if (SUCCEEDED(client->GetMixFormat(&mix)) && mix != nullptr) {
    endpoint.mixRateHz = mix->nSamplesPerSec;
    endpoint.mixChannels = mix->nChannels;
    CoTaskMemFree(mix);
  }
}

}  // namespace

base::Result<EndpointList, std::string> listCaptureEndpoints(IMMDeviceEnumerator& enumerator) {
  ComRef<IMMDeviceCollection> collection;
  if (const HRESULT result =
          enumerator.EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, collection.put());
      FAILED(result)) {
    return base::fail("the capture endpoints cannot be listed: " + hresultText(result));
  }
  EndpointList list;
  ComRef<IMMDevice> defaultDevice;
  std::string defaultId;
  if (const HRESULT result =
          enumerator.GetDefaultAudioEndpoint(eCapture, eConsole, defaultDevice.put());
      FAILED(result)) {
    list.noDefault = hresultText(result);
  } else {
    defaultId = endpointId(*defaultDevice.get());
  }
  UINT count = 0;
  if (const HRESULT result = collection->GetCount(&count); FAILED(result)) {
    return base::fail("the capture endpoints cannot be counted: " + hresultText(result));
  }
  for (UINT i = 0; i < count; ++i) {
    ComRef<IMMDevice> device;
    if (FAILED(collection->Item(i, device.put()))) {
      continue;  // gone since the listing
    }
    CaptureEndpoint endpoint;
    endpoint.id = endpointId(*device.get());
    endpoint.name = friendlyName(*device.get());
    endpoint.isDefault = !defaultId.empty() && endpoint.id == defaultId;
    readMixFormat(*device.get(), endpoint);
    if (!endpoint.id.empty()) {
      list.endpoints.push_back(std::move(endpoint));
    }
  }
  return list;
}

}  // namespace audio::wasapi
