/*
 * Cuts a program's output into lines, keeping any bytes read past a line end in the caller's
 * buffer for the next call.
 */
#include "base/process.h"

#include <utility>

namespace zorvik {

std::optional<std::string> next_line(std::string& buffer,
                                     const std::function<long long(char*, std::size_t)>& read) {
  for (;;) {
    if (auto end = buffer.find('\n'); end != std::string::npos) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    char chunk[4096];
    long long n = read(chunk, sizeof chunk);
    if (n <= 0) {
      if (buffer.empty()) return std::nullopt;
      // The unended rest comes out once; the emptied buffer then makes the next call return
      // nullopt if `read` again gives 0 or less.
      return std::exchange(buffer, std::string());
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace zorvik
