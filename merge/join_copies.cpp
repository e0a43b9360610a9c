#include "merge/join_copies.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/in_order.h"
#include "office/docx/docx_composer.h"

namespace zorvik::merge {
namespace {

// Whether the copies' headers or footers differ from row to row: some hold tags.
bool headers_are_templated(const docx::DocxTemplate& tmpl) {
  for (const std::string& part : tmpl.templated_parts())
    if (part.rfind("word/header", 0) == 0 || part.rfind("word/footer", 0) == 0) return true;
  return false;
}

}  // namespace

void join_copies(const docx::DocxTemplate& tmpl, const std::vector<jinja::Object>& contexts,
                 const fs::path& out, const std::function<void()>& joined) {
  if (contexts.empty()) throw std::invalid_argument("join_copies: no copies to join");
  const auto sections = headers_are_templated(tmpl) ? docx::DocxComposer::Sections::Own
                                                    : docx::DocxComposer::Sections::Join;
  std::unique_ptr<docx::DocxComposer> composer;
  make_in_order<std::string>(
      contexts.size(), [&](std::size_t i) { return tmpl.render_to_bytes(contexts[i]); },
      [&](std::size_t i, std::string copy) {
        std::string shown = "копия " + std::to_string(i + 1);
        if (!composer)
          composer = std::make_unique<docx::DocxComposer>(std::move(copy), shown);
        else
          composer->append(std::move(copy), shown, sections);
        composer->append_page_break();
        joined();
      });
  composer->save(out);
}

}  // namespace zorvik::merge
