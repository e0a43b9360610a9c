#include "register/time_stamp.h"

#include <fmt/format.h>

namespace zorvik {

std::string format_time_stamp(const std::tm& local_time) {
  return fmt::format("{:02}_{:02}_{:02}", local_time.tm_hour, local_time.tm_min, local_time.tm_sec);
}

std::string local_time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return format_time_stamp(local);
}

}  // namespace zorvik
