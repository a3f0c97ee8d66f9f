#include "tools/virtual-generator/EventLog.h"

#include <time.h>

void EventLog::write(std::string_view event) {
  // Wall-clock time, so that a test can set these lines against its own clock readings.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  constexpr long NanosPerMicro = 1000;
  std::fprintf(out_, "%lld.%06ld %.*s\n", static_cast<long long>(now.tv_sec),
               now.tv_nsec / NanosPerMicro, static_cast<int>(event.size()), event.data());
  std::fflush(out_);
}
