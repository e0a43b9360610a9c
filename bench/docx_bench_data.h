// A one-page certificate template for the document benchmarks, written with ZipWriter:
// fifteen placeholders (some split over runs as word processors leave them), a table,
// a header, a list and a styles part of realistic size.
#pragma once

#include <filesystem>

#include "office/jinja/value.h"

namespace zorvik::bench {

// What the header holds: plain text, a placeholder of the same value in every row (the
// programme's abbreviation), or also one that differs from row to row (the number).
enum class CertificateHeader { Plain, SameValue, RowValue };

void write_certificate_template(const std::filesystem::path& path,
                                CertificateHeader header = CertificateHeader::SameValue);

// The context of person number `i`.
jinja::Object certificate_context(int i);

}  // namespace zorvik::bench
