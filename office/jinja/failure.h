// How the value operations and filters report that they cannot proceed.
//
// They know nothing of template positions: they throw Failure with a message, and the
// renderer turns it into a RenderError at the position of the expression being evaluated.
#pragma once

#include <stdexcept>
#include <string>

namespace zorvik::jinja {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

// Bounds on what one render may build, taken from RenderOptions.
struct Limits {
  std::size_t max_bytes = std::size_t{256} << 20;  // any single string or list built
  // The emit hook escapes markup itself (a document), so the escaping filters leave text
  // as it is and it is escaped once, when printed.
  bool hook_escapes = false;
};

// Throws Failure when a value of `size` bytes or items would exceed the limits.
inline void check_size(std::size_t size, const Limits& limits) {
  if (size > limits.max_bytes) throw Failure("результат слишком велик");
}

}  // namespace zorvik::jinja
