/*
 * Builds the HH_MM_SS stamp from a broken-down local time, with each field padded to two digits;
 * local_time_stamp reads the clock at the moment of the call.
 */
#include "register/time_stamp.h"

#include <fmt/format.h>
#include "base/system_io.h"

namespace zorvik {

std::string format_time_stamp(const std::tm& local_time) {
  return fmt::format("{:02}_{:02}_{:02}", local_time.tm_hour, local_time.tm_min, local_time.tm_sec);
}

std::string local_time_stamp() {
  const std::tm local = sys::local_time(std::time(nullptr));
  return format_time_stamp(local);
}

}  // namespace zorvik
