// The composer: a fuzzed document appended to a sound master (twice, with a page break
// between), and a sound document appended to the fuzzed one as master; then saved.
#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "fuzz/docx_package.h"
#include "fuzz/fuzz_support.h"
#include "office/docx/docx_composer.h"
#include "office/zip/zip_archive.h"

namespace {

// The sound master is built on the first call only, through a function-local static filled by a
// lambda, and the same path serves every later input; only fuzzed.docx is rewritten per input.
const std::filesystem::path& sound_document() {
  static const std::filesystem::path path = [] {
    auto p = zorvik::fuzz::scratch_dir() / "sound.docx";
    zorvik::docx::testing::DocSpec spec;
    spec.body =
        R"(<w:p><w:pPr><w:pStyle w:val="Normal"/></w:pPr><w:r><w:t>Главный документ</w:t></w:r></w:p>)";
    zorvik::docx::testing::write_docx(p, spec);
    return p;
  }();
  return path;
}

// Reads every entry of a saved composition by name, so the composer's output also goes through the
// zip reader and is not only written.
void read_back(const std::filesystem::path& path) {
  zorvik::ZipReader zip(path);
  for (const std::string& name : zip.names()) zip.read(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& sound = sound_document();
  auto dir = zorvik::fuzz::scratch_dir();
  auto fuzzed = dir / "fuzzed.docx";
  zorvik::fuzz::write_docx_package(fuzzed, zorvik::fuzz::as_text(data, size));
  // The two compositions sit in separate try blocks, so a refusal while using the fuzzed file as a
  // source still lets the second run use it as the master.
  try {
    zorvik::docx::DocxComposer composer(sound);
    composer.append(fuzzed);
    composer.append_page_break();
    // The second append of the same file meets a master that already holds what the first append
    // brought in.
    composer.append(fuzzed);
    composer.save(dir / "composed1.docx");
    read_back(dir / "composed1.docx");
  } catch (const zorvik::Error& e) {
    zorvik::fuzz::refused(e);
  }
  try {
    zorvik::docx::DocxComposer composer(fuzzed);
    composer.append(sound);
    composer.save(dir / "composed2.docx");
    read_back(dir / "composed2.docx");
  } catch (const zorvik::Error& e) {
    zorvik::fuzz::refused(e);
  }
  return 0;
}
