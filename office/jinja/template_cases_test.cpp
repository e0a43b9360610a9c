// Runs every case of the shared template-language table (template-cases/cases.jsonl) and
// of our own table of the language's further constructs (tests/data/template-cases/
// language.jsonl, computed by tools/template_cases.py).

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "office/jinja/json_values.h"
#include "office/jinja/template.h"

namespace zorvik::jinja {
namespace {

// Objects keep the key order of the file, as a row context keeps its column order.
using OrderedJson = nlohmann::ordered_json;

// Returns "" when the case holds, otherwise what went wrong.
std::string run_case(const OrderedJson& c) {
  const std::string source = c.at("template").get<std::string>();
  const Object context = value_of_json(c.at("context")).as_object();
  const std::string want_error = c.contains("error") ? c.at("error").get<std::string>() : "";
  try {
    Template tmpl = Template::parse(source);
    if (want_error == "syntax") return "parsed, but a syntax error was expected";
    std::string out = tmpl.render(context);
    if (!want_error.empty()) return "rendered \"" + out + "\", but a render error was expected";
    std::string expected = c.at("expected").get<std::string>();
    if (out != expected) return "got \"" + out + "\", expected \"" + expected + "\"";
  } catch (const SyntaxError& e) {
    if (want_error != "syntax") return std::string("syntax error: ") + e.what();
  } catch (const RenderError& e) {
    if (want_error != "render") return std::string("render error: ") + e.what();
  }
  return "";
}

// Runs every case of a table; returns how many it held.
int run_table(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  int total = 0;
  int failed = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    OrderedJson c = OrderedJson::parse(line);
    ++total;
    std::string problem = run_case(c);
    if (!problem.empty()) ++failed;
    EXPECT_EQ(problem, "") << c.at("name").get<std::string>() << ": " << c.at("template").dump();
  }
  std::cout << file.filename().string() << ": " << total - failed << " of " << total
            << " cases hold\n";
  return total;
}

TEST(TemplateCases, CoreCasesMatch) {
  std::filesystem::path file = std::filesystem::path(ZORVIK_SOURCE_DIR) / "tests" / "data" /
                               "template-cases" / "cases.jsonl";
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  EXPECT_GT(run_table(file), 0);
}

TEST(TemplateCases, LanguageCasesMatch) {
  std::filesystem::path file = std::filesystem::path(ZORVIK_SOURCE_DIR) / "tests" / "data" /
                               "template-cases" / "language.jsonl";
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  EXPECT_GT(run_table(file), 0);
}

}  // namespace
}  // namespace zorvik::jinja
