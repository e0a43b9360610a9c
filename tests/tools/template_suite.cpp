// Runs a table of template cases (one JSON object a line: "template", "context", and
// "expected" or "error") through the template language and reports how many hold.
//
//   template_suite TABLE.jsonl [--breaks] [--quiet]
//
// --breaks renders each template as the text of one paragraph of a .docx document whose
// line breaks are typed breaks (<w:br/>, Shift+Enter in a word processor), and reads the
// document's text back with breaks as newlines: whitespace control and tags spanning
// lines must behave as they do in plain text.
//
// A case holds when the output equals "expected" or one of "alt_expected", or when an
// "error" case ("syntax" or "render") fails the same way. Cases marked "exclude" are run
// but not counted. For measuring by hand against tables made elsewhere; not a test.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "office/docx/core_properties.h"
#include "office/docx/docx_template.h"
#include "office/docx/docx_test_support.h"
#include "office/jinja/json_values.h"
#include "office/jinja/template.h"

namespace fs = std::filesystem;
using zorvik::jinja::Object;
using Json = nlohmann::ordered_json;

namespace {

// One paragraph holding the template, each newline a typed break.
std::string paragraph_with_breaks(std::string_view source) {
  std::string body = "<w:p><w:r>";
  std::size_t start = 0;
  while (true) {
    std::size_t end = source.find('\n', start);
    std::string_view line = source.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty()) {
      body += "<w:t xml:space=\"preserve\">";
      zorvik::docx::append_xml_text(body, line);
      body += "</w:t>";
    }
    if (end == std::string_view::npos) break;
    body += "<w:br/>";
    start = end + 1;
  }
  return body + "</w:r></w:p>";
}

std::string render_in_document(const std::string& source, const Object& context,
                               const fs::path& scratch) {
  zorvik::docx::testing::DocSpec spec;
  spec.body = paragraph_with_breaks(source);
  const fs::path in = scratch / "case.docx";
  zorvik::docx::testing::write_docx(in, spec);
  auto tmpl = zorvik::docx::DocxTemplate::open(in);
  const fs::path out = scratch / "out.docx";
  tmpl.render_to_file(context, out);
  std::string text =
      zorvik::docx::testing::text_of(zorvik::docx::testing::read_part(out, "word/document.xml"));
  // Every paragraph ends in a newline; the case's output has one paragraph's worth.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// "" when the case holds, otherwise what went wrong.
std::string run_case(const Json& c, bool breaks, const fs::path& scratch) {
  const std::string source = c.at("template").get<std::string>();
  const Object context = zorvik::jinja::value_of_json(c.at("context")).as_object();
  std::string want_error = c.contains("error") ? c.at("error").get<std::string>() : "";
  if (want_error == "compile") want_error = "syntax";  // refused when the template is read
  // Differences kept on purpose: a name the context lacks renders empty where Jinja
  // fails on using it, and an unknown filter or test is refused when the template is
  // read, also in a branch the render would not take.
  const std::string jinja_error =
      c.contains("jinja_error") ? c.at("jinja_error").get<std::string>() : "";
  const bool undefined_used = jinja_error.rfind("UndefinedError", 0) == 0;
  std::string out;
  try {
    if (breaks) {
      out = render_in_document(source, context, scratch);
    } else {
      out = zorvik::jinja::Template::parse(source).render(context);
    }
  } catch (const zorvik::jinja::SyntaxError& e) {
    if (want_error == "syntax" || !e.unknown_name().empty()) return "";
    return std::string("syntax error: ") + e.what();
  } catch (const zorvik::jinja::RenderError& e) {
    return want_error == "render" ? "" : std::string("render error: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("failure: ") + e.what();
  }
  if (c.contains("alt_expected"))
    for (const auto& alt : c.at("alt_expected"))
      if (out == alt.get<std::string>()) return "";
  if (undefined_used) return "";
  if (!want_error.empty()) return "rendered \"" + out + "\", expected a " + want_error + " error";
  if (out == c.at("expected").get<std::string>()) return "";
  return "got \"" + out + "\", expected \"" + c.at("expected").get<std::string>() + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: template_suite TABLE.jsonl [--breaks] [--quiet]\n";
    return 2;
  }
  bool breaks = false;
  bool quiet = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--breaks")
      breaks = true;
    else if (arg == "--quiet")
      quiet = true;
  }
  const fs::path scratch =
      fs::temp_directory_path() / ("template_suite." + std::to_string(::getpid()));
  fs::create_directories(scratch);
  std::ifstream in(argv[1]);
  std::string line;
  int counted = 0, held = 0, excluded_held = 0, excluded = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    Json c = Json::parse(line);
    const bool is_excluded =
        c.contains("exclude") && !c.at("exclude").is_null() && c.at("exclude") != false;
    std::string problem = run_case(c, breaks, scratch);
    if (is_excluded) {
      ++excluded;
      if (problem.empty()) ++excluded_held;
      continue;
    }
    ++counted;
    if (problem.empty()) {
      ++held;
    } else if (!quiet) {
      std::cout << "FAIL " << c.at("name").get<std::string>()
                << "\n  template: " << c.at("template").dump() << "\n  " << problem << "\n";
    }
  }
  fs::remove_all(scratch);
  std::cout << held << " of " << counted << " counted cases hold";
  if (excluded) std::cout << " (" << excluded_held << " of " << excluded << " excluded ones too)";
  std::cout << "\n";
  return held == counted ? 0 : 1;
}
