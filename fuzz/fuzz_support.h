// Shared by the fuzz targets: a scratch file per process for readers that take a path,
// and splitting one input into parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/system_io.h"

namespace zorvik::fuzz {

// An input refused with a typed error is a good outcome; with ZORVIK_FUZZ_VERBOSE set in
// the environment the refusal is printed, to check that seeds reach as far as they should.
inline void refused(const Error& error) {
  static const bool verbose = std::getenv("ZORVIK_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::cerr << "refused: " << error.describe() << std::endl;
}

// A file of this process under /dev/shm (or the temporary folder) holding `bytes`;
// rewritten on every call. Its name ends with `extension`.
inline std::filesystem::path scratch_file(std::string_view bytes, std::string_view extension) {
  static const std::filesystem::path dir = [] {
    std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    int error = 0;
    return zorvik::sys::create_unique_folder(base, "zorvik-fuzz-", &error);
  }();
  std::filesystem::path file = dir / ("input" + std::string(extension));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

// The scratch folder itself, for outputs.
inline std::filesystem::path scratch_dir() {
  return scratch_file("", ".tmp").parent_path();
}

// Splits `data` at every occurrence of `separator`.
inline std::vector<std::string_view> split(std::string_view data, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = data.find(separator);
    if (at == std::string_view::npos) {
      parts.push_back(data);
      return parts;
    }
    parts.push_back(data.substr(0, at));
    data.remove_prefix(at + separator.size());
  }
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace zorvik::fuzz
