// The template language: parse a template, list the names it reads, render it with a
// small context under tight bounds.
#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/jinja_context.h"
#include "office/jinja/template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    auto tmpl = zorvik::jinja::Template::parse(zorvik::fuzz::as_text(data, size));
    tmpl.undeclared_names();
    zorvik::jinja::RenderOptions options;
    options.max_output_bytes = std::size_t{1} << 20;
    options.max_loop_iterations = 100'000;
    options.max_created_bytes = std::size_t{64} << 20;
    options.max_created_items = 1'000'000;
    tmpl.render(zorvik::fuzz::small_context(), options);
  } catch (const zorvik::Error& e) {
    zorvik::fuzz::refused(e);
  }
  return 0;
}
