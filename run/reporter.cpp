/*
 * Gives message kinds their lowercase names and builds the one-line text of a cancelled run.
 */
#include "run/reporter.h"

#include <fmt/format.h>

namespace zorvik {

std::string_view message_kind_name(MessageKind kind) {
  switch (kind) {
    case MessageKind::Error:
      return "error";
    case MessageKind::Warning:
      return "warning";
    case MessageKind::Info:
      return "info";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "info";
}

std::string cancelled_text(std::string_view stopped, std::string_view counted, std::size_t done,
                           std::size_t total) {
  return fmt::format("{}: {} {} из {}", stopped, counted, done, total);
}

}  // namespace zorvik
