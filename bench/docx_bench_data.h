// A one-page certificate template for the document benchmarks, written with ZipWriter:
// fifteen placeholders (some split over runs as word processors leave them), a table,
// a header, a list and a styles part of realistic size.
#pragma once

#include <filesystem>

#include "office/jinja/value.h"

namespace zorvik::bench {

void write_certificate_template(const std::filesystem::path& path);

// The context of person number `i`.
jinja::Object certificate_context(int i);

}  // namespace zorvik::bench
