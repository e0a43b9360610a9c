#include "merge/join_copies.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/in_order.h"
#include "office/docx/docx_composer.h"

namespace zorvik::merge {

void join_copies(const docx::DocxTemplate& tmpl, const std::vector<jinja::Object>& contexts,
                 const fs::path& out, const std::function<void()>& joined) {
  if (contexts.empty()) throw std::invalid_argument("join_copies: no copies to join");
  const bool templated_headers = tmpl.headers_hold_tags();
  struct Copy {
    std::string document;
    std::string headers;  // the rendered headers and footers that hold tags
  };
  std::unique_ptr<docx::DocxComposer> composer;
  std::string master_headers;  // those of the first copy, which the composition's end shows
  make_in_order<Copy>(
      contexts.size(),
      [&](std::size_t i) {
        Copy copy;
        copy.document =
            tmpl.render_to_bytes(contexts[i], templated_headers ? &copy.headers : nullptr);
        return copy;
      },
      [&](std::size_t i, Copy copy) {
        std::string shown = "копия " + std::to_string(i + 1);
        if (!composer) {
          composer = std::make_unique<docx::DocxComposer>(std::move(copy.document), shown);
          master_headers = std::move(copy.headers);
        } else {
          // A copy that joins goes on under the first copy's headers and footers (in its
          // section, or in a new one with its properties after a copy with its own): only a
          // copy whose headers or footers read otherwise needs a section of its own.
          const bool as_master = copy.headers == master_headers;
          composer->append(
              std::move(copy.document), shown,
              as_master ? docx::DocxComposer::Sections::Join : docx::DocxComposer::Sections::Own);
        }
        composer->append_page_break();
        joined();
      });
  composer->save(out);
}

}  // namespace zorvik::merge
