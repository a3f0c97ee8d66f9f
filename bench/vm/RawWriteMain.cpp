// tivolan-bench-raw-write: the floor of `tivolanctl set`, with nothing of ours in it and no
// library beyond the C library: opens a hidraw node, writes one prepared output report and ends.
// tivolanctl must also find the generator, learn the other generator's state from an input report
// and build the report; this program is given the node and the bytes.
//
//   tivolan-bench-raw-write <hidraw node> "<hex bytes>"
//       the bytes as the virtual generator logs them ("00 01 ..."), report-ID byte first
// Exit status: 0 written, 1 the open or the write failed, 2 usage.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
// Room for the longest report hidraw takes, report-ID byte included.
constexpr std::size_t MaxReportBytes = 4096 + 1;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: tivolan-bench-raw-write <hidraw node> \"<hex bytes>\"\n", stderr);
    return ExitUsage;
  }
  static unsigned char report[MaxReportBytes];
  std::size_t length = 0;
  const char* next = argv[2];
  while (*next != '\0' && length < MaxReportBytes) {
    char* end = nullptr;
    const unsigned long byte = std::strtoul(next, &end, 16);
    if (end == next || byte > 0xFF) {
      break;
    }
    report[length++] = static_cast<unsigned char>(byte);
    next = end;
  }
  if (length == 0 || *next != '\0') {
    std::fprintf(stderr, "not a report: \"%s\"\n", argv[2]);
    return ExitUsage;
  }
  const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], std::strerror(errno));
    return ExitFailed;
  }
  const ssize_t written = ::write(fd, report, length);
  if (written != static_cast<ssize_t>(length)) {
    std::fprintf(stderr, "write to %s failed: %s\n", argv[1],
                 written < 0 ? std::strerror(errno) : "short write");
    ::close(fd);
    return ExitFailed;
  }
  ::close(fd);
  return ExitDone;
}
