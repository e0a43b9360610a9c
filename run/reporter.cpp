#include "run/reporter.h"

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
  return "info";
}

}  // namespace zorvik
