/*
 * Parks one thread inside COM's multithreaded apartment so that the apartment exists while anyone
 * shares this object. The constructor waits for that thread's CoInitializeEx result, and hold()
 * turns a failure into words. The destructor signals the event before it joins; the other way
 * round it would wait forever.
 */
#include "audio/wasapi/Apartment.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <future>

#include "audio/wasapi/HresultText.h"

namespace audio::wasapi {

Apartment::Apartment() : release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  std::promise<HRESULT> joined;
  auto result = joined.get_future();
  keeper_ = std::thread([this, &joined] {
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    joined.set_value(initialized);
    if (SUCCEEDED(initialized)) {
      WaitForSingleObject(release_, INFINITE);
      CoUninitialize();
    }
  });
  // Blocks until the keeper has tried to join, so hold() never reads an unset result.
  joined_ = result.get();
}

Apartment::~Apartment() {
  SetEvent(release_);
  keeper_.join();
  CloseHandle(release_);
}

void Apartment::runOnNewThread(void (*call)(void*), void* work) {
  std::thread worker(call, work);
  worker.join();
}

base::Result<std::shared_ptr<Apartment>, std::string> Apartment::hold() {
  std::shared_ptr<Apartment> apartment(new Apartment());
  if (FAILED(apartment->joined_)) {
    return base::fail("COM does not start: " + hresultText(apartment->joined_));
  }
  return apartment;
}

}  // namespace audio::wasapi
