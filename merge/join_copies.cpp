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
  std::unique_ptr<docx::DocxComposer> composer;
  make_in_order<std::string>(
      contexts.size(), [&](std::size_t i) { return tmpl.render_to_bytes(contexts[i]); },
      [&](std::size_t i, std::string copy) {
        std::string shown = "копия " + std::to_string(i + 1);
        if (!composer)
          composer = std::make_unique<docx::DocxComposer>(std::move(copy), shown);
        else
          composer->append(std::move(copy), shown);
        composer->append_page_break();
        joined();
      });
  composer->save(out);
}

}  // namespace zorvik::merge
