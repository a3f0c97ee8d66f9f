// Cuts a client's byte stream into lines at each newline, holding at most a fixed bound of one
// line. A line that outgrows the bound is dropped whole, up to and including its newline, and
// said so once: a client that sends a megabyte without a newline costs the daemon no more memory
// than one that sends a short command.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class LineFramer {
 public:
  static constexpr std::size_t MaxLineBytes = 4096;

  // onLine gets each line without its newline (and without a '\r' before it), valid only until
  // it returns; onDropped is called once for each line that outgrew the bound, when its first
  // byte past the bound comes.
  LineFramer(std::function<void(std::string_view line)> onLine, std::function<void()> onDropped);

  void feed(std::string_view bytes);
  // Bytes of an unfinished line held now.
  std::size_t held() const { return partial_.size(); }

 private:
  std::function<void(std::string_view)> onLine_;
  std::function<void()> onDropped_;
  std::string partial_;
  bool dropping_ = false;
};
