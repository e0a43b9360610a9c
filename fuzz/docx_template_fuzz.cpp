// A .docx template: open (read and prepare every part), render with a small context, and
// read the rendered document back.
#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "fuzz/docx_package.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/jinja_context.h"
#include "office/docx/docx_template.h"
#include "office/zip/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto path = zorvik::fuzz::scratch_dir() / "template.docx";
  zorvik::fuzz::write_docx_package(path, zorvik::fuzz::as_text(data, size));
  try {
    zorvik::docx::RenderLimits limits;
    limits.max_part_bytes = std::size_t{4} << 20;
    auto tmpl = zorvik::docx::DocxTemplate::open(path, limits);
    tmpl.undeclared_names();
    std::string bytes = tmpl.render_to_bytes(zorvik::fuzz::small_context());
    auto zip = zorvik::ZipReader::in_memory(std::move(bytes), "rendered");
    for (const std::string& name : zip->names()) zip->read(name);
  } catch (const zorvik::Error& e) {
    zorvik::fuzz::refused(e);
  }
  return 0;
}
