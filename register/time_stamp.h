// The time stamp that output file names carry: the local time of day as HH_MM_SS.
#pragma once

#include <ctime>
#include <string>

namespace zorvik {

// "09_05_03" for 9:05:03 (24-hour clock, two digits each).
std::string format_time_stamp(const std::tm& local_time);

// The stamp of the current local time.
std::string local_time_stamp();

}  // namespace zorvik
