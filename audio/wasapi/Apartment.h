// COM's multithreaded apartment, held open for as long as the audio objects live. The objects are
// made and used on threads of that apartment only: open() runs its calls on a short thread of its
// own (the caller's thread may be a window's single-threaded apartment), the capture thread reads
// in it. A thread that never initialized COM belongs to the multithreaded apartment while one
// exists; this holds one, as CoIncrementMTAUsage does from Windows 8 on (the programs run on
// Windows 7): a thread of its own that joined it waits until the last holder lets go.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include "base/Result.h"

namespace audio::wasapi {

class Apartment {
 public:
  // The apartment, or the system's words for why COM could not start.
  static base::Result<std::shared_ptr<Apartment>, std::string> hold();
  ~Apartment();
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;

  // Runs `work` on a thread of the apartment and returns when it has: a new thread, which has
  // never initialized COM, so it is in the apartment held here.
  template <class Work>
  void run(Work&& work) {
    runOnNewThread([](void* held) { (*static_cast<std::remove_reference_t<Work>*>(held))(); },
                   &work);
  }

 private:
  Apartment();
  void runOnNewThread(void (*call)(void*), void* work);

  void* release_;    // the event that lets the keeper go
  long joined_ = 0;  // the keeper's CoInitializeEx result
  std::thread keeper_;
};

}  // namespace audio::wasapi
