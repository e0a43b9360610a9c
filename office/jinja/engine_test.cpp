// What the shared case table does not reach: error positions, limits, the emit hook,
// and the constructs beyond the table (items(), namespaces, slices, raw blocks).

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "office/jinja/template.h"

namespace zorvik::jinja {
namespace {

// Parses and renders in one step, by default with an empty context and default bounds.
std::string render(std::string_view source, const Object& context = {},
                   const RenderOptions& options = {}) {
  return Template::parse(source).render(context, options);
}

// One record with Cyrillic keys, shared by several tests as the context.
Object row() {
  Object o;
  o.set("ФИО", "Иванов Иван");
  o.set("Группа", "ОТ-12");
  o.set("Объём", 72);
  return o;
}

struct ErrorAt {
  const char* source;
  int line;
  int column;
};

class SyntaxPosition : public ::testing::TestWithParam<ErrorAt> {};

TEST_P(SyntaxPosition, NamesLineAndColumnInCodePoints) {
  const ErrorAt& c = GetParam();
  try {
    Template::parse(c.source);
    FAIL() << "parsed: " << c.source;
  } catch (const SyntaxError& e) {
    EXPECT_EQ(e.kind(), "TemplateSyntax");
    EXPECT_EQ(e.position().line, c.line) << e.what();
    EXPECT_EQ(e.position().column, c.column) << e.what();
    // Besides the numbers in position(), what() must spell out the position in the same words.
    std::string where =
        "строка " + std::to_string(c.line) + ", столбец " + std::to_string(c.column);
    EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SyntaxPosition,
    ::testing::Values(
        // The second name of "{{ Дата рождения }}", counted in letters, not bytes.
        ErrorAt{"Справка\nДата: {{ Дата рождения }}", 2, 15},
        ErrorAt{"ab\n  {% foo %}", 2, 6},                              // unknown tag: its name
        ErrorAt{"x\n{% if a %}\n{% for i in l %}{% endfor %}", 2, 1},  // unclosed if: its tag
        ErrorAt{"{{ ФИО|склонять }}", 1, 8},                           // unknown filter: its name
        ErrorAt{"{{ 'abc }}", 1, 4},                                   // unterminated string
        ErrorAt{"ё {{ x ", 1, 3},                                      // unclosed print tag
        ErrorAt{"{% if a %}{% endfor %}", 1, 14},                      // stray end tag
        ErrorAt{"{{ x is пустой }}", 1, 9},                            // unknown test
        ErrorAt{"{{ x|truncate(5, size=2) }}", 1, 6}));                // unknown filter argument

// Column 12 is the "/" in "  {{ Объём / 0 }}", counted in letters. Like the bounds test, the error
// stands at the operator.
TEST(RenderErrors, CarryKindAndPositionOfTheFailingExpression) {
  try {
    render("Итого:\n  {{ Объём / 0 }}", row());
    FAIL();
  } catch (const RenderError& e) {
    EXPECT_EQ(e.kind(), "TemplateRender");
    EXPECT_EQ(e.position().line, 2);
    EXPECT_EQ(e.position().column, 12);
    EXPECT_NE(std::string(e.what()).find("строка 2"), std::string::npos);
  }
}

TEST(Identifiers, CyrillicNamesAndKeysWithDigitsAndUnderscores) {
  Object ctx = row();
  ctx.set("Дата_рождения_2", "01.02.1990");
  EXPECT_EQ(render("{{ ФИО }}, {{ Группа }}, {{ Дата_рождения_2 }}", ctx),
            "Иванов Иван, ОТ-12, 01.02.1990");
  EXPECT_EQ(render("{% set Всего = Объём * 2 %}{{ Всего }}", ctx), "144");
}

// The hook appends to the output itself. It gets the text of each printed value, and the brackets
// show where each one landed.
void bracket_hook(std::string& out, std::string_view text) {
  out += '[';
  out += text;
  out += ']';
}

TEST(EmitHook, ReceivesOnlyPrintedValues) {
  RenderOptions options;
  options.emit_value = bracket_hook;
  Object ctx = row();
  // "Слушатель", "ч." and " да" are template text, so they are written without the hook.
  EXPECT_EQ(render("Слушатель {{ ФИО }}: {{ Объём }} ч.{% if true %} да{% endif %}", ctx, options),
            "Слушатель [Иванов Иван]: [72] ч. да");
  // A missing value prints nothing and does not reach the hook.
  EXPECT_EQ(render("<{{ нет }}>", ctx, options), "<>");
  // A block set captures raw text; printing it passes through the hook once.
  EXPECT_EQ(render("{% set x %}a{{ 1 }}{% endset %}{{ x }}", ctx, options), "[a1]");
}

TEST(Rendering, RenderToAppendsAndTemplateIsReusable) {
  Template tmpl = Template::parse("{{ ФИО }};");
  std::string out = "начало:";
  // render_to appends without clearing. Rendering the same Template twice gives the same text
  // twice.
  tmpl.render_to(out, row());
  tmpl.render_to(out, row());
  EXPECT_EQ(out, "начало:Иванов Иван;Иванов Иван;");
}

TEST(Limits, OutputBeyondTheBoundFailsWhileRendering) {
  RenderOptions options;
  options.max_output_bytes = 1000;
  // 1000 lines of "строка N\n" are at least 15 bytes each, because the Cyrillic letters take two
  // bytes. That passes 1000, while ten digits fit.
  EXPECT_THROW(render("{% for i in range(1000) %}строка {{ i }}\n{% endfor %}", {}, options),
               RenderError);
  EXPECT_NO_THROW(render("{% for i in range(10) %}{{ i }}{% endfor %}", {}, options));
  // A bound that counts from where render_to starts, not from the start of `out`.
  std::string out(5000, 'x');
  Template::parse("{{ 'abc' }}").render_to(out, {}, options);
  // 5000 bytes already in `out` plus the 3 rendered is allowed, since only the 3 count.
  EXPECT_EQ(out.size(), 5003u);
}

TEST(Limits, HugeValuesAreRefusedBeforeTheyAreBuilt) {
  RenderOptions options;
  options.max_output_bytes = 1 << 20;
  // The first six cases use default options. Only the doubling namespace below uses the 1 MiB
  // bound.
  EXPECT_THROW(render("{{ 'a' * 10**9 }}"), RenderError);
  EXPECT_THROW(render("{{ [1, 2] * 10**9 }}"), RenderError);
  EXPECT_THROW(render("{{ range(10**9)|length }}"), RenderError);
  // Integers have no size, but a bound on their digits.
  EXPECT_THROW(render("{{ 2 ** 100000 }}"), RenderError);
  EXPECT_THROW(render("{{ (10 ** 5000) * (10 ** 5001) }}"), RenderError);
  EXPECT_THROW(render("{{ 7 ** (10 ** 18) }}"), RenderError);
  // Each pass doubles ns.s. Forty passes would make 2^41 bytes.
  EXPECT_THROW(render("{% set ns = namespace(s='ab') %}{% for i in range(40) %}"
                      "{% set ns.s = ns.s ~ ns.s %}{% endfor %}",
                      {}, options),
               RenderError);
}

TEST(Limits, LoopPassesAreBounded) {
  RenderOptions options;
  options.max_loop_iterations = 5000;
  // No single loop runs more than 100 passes, so the 5000 bound must count inner passes across all
  // loops, here 10,000 of them.
  EXPECT_THROW(render("{% for i in range(100) %}{% for j in range(100) %}{% endfor %}{% endfor %}",
                      {}, options),
               RenderError);
}

TEST(Limits, DeepNestingIsASyntaxErrorNotACrash) {
  auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  EXPECT_THROW(Template::parse("{{ " + repeat("(", 5000) + "1" + repeat(")", 5000) + " }}"),
               SyntaxError);
  // A flat chain of 50,000 additions is rejected too, not only parentheses and nested tags.
  EXPECT_THROW(Template::parse("{{ 1" + repeat(" + 1", 50000) + " }}"), SyntaxError);
  EXPECT_THROW(Template::parse("{{ x" + repeat("|upper", 5000) + " }}"), SyntaxError);
  EXPECT_THROW(Template::parse("{{ " + repeat("-", 5000) + "1 }}"), SyntaxError);
  EXPECT_THROW(Template::parse(repeat("{% if 1 %}", 5000) + repeat("{% endif %}", 5000)),
               SyntaxError);
  // Moderate nesting is fine.
  EXPECT_EQ(render(repeat("{% if 1 %}", 50) + "ok" + repeat("{% endif %}", 50)), "ok");
}

TEST(Limits, RenderDepthFollowsTheOption) {
  RenderOptions options;
  options.max_depth = 3;
  std::string source =
      "{% if 1 %}{% if 1 %}{% if 1 %}{% if 1 %}x{% endif %}{% endif %}{% endif %}{% endif %}";
  EXPECT_THROW(render(source, {}, options), RenderError);
  options.max_depth = 4;
  EXPECT_EQ(render(source, {}, options), "x");
}

TEST(Objects, ManyKeysKeepOrderAndReplaceInPlace) {
  // A row of a sheet thousands of columns wide: past a few dozen keys the object is
  // indexed, and nothing of what it does may change with that.
  Object wide;
  for (int i = 0; i < 5000; ++i) wide.set("k" + std::to_string(i), i);
  // Replacing "k7" keeps it at index 7 rather than moving it to the end. The empty string is an
  // ordinary key, appended last.
  wide.set("k7", "семь");
  wide.set("", "пусто");
  ASSERT_EQ(wide.size(), 5001u);
  EXPECT_EQ(wide.entries()[7].first, "k7");
  EXPECT_EQ(wide.entries().back().first, "");
  EXPECT_EQ(render("{{ k7 }} {{ k4999 }} {{ k5000 is defined }}", wide), "семь 4999 False");
  ASSERT_NE(wide.find(""), nullptr);
  EXPECT_EQ(wide.find("k12")->as_int(), 12);
  // A copy keeps both its entries and working lookups.
  const Object copy = wide;
  EXPECT_EQ(copy.find("k4321")->as_int(), 4321);
  EXPECT_EQ(copy.find("k5000"), nullptr);
}

TEST(Language, ObjectItemsUnpackIntoTwoNames) {
  Object ctx;
  Object inner;
  inner.set("Теория", 40);
  inner.set("Практика", 32);
  ctx.set("часы", inner);
  // items() yields two-item pairs. Unpacking an int into two names fails while rendering.
  EXPECT_EQ(render("{% for k, v in часы.items() %}{{ k }}={{ v }};{% endfor %}", ctx),
            "Теория=40;Практика=32;");
  EXPECT_EQ(render("{% for k in часы %}{{ k }} {% endfor %}", ctx), "Теория Практика ");
  EXPECT_THROW(render("{% for a, b in [1, 2] %}{% endfor %}"), RenderError);
}

TEST(Language, NamespaceCarriesATotalOutOfALoop) {
  Object ctx;
  List rows;
  for (int hours : {16, 24, 32}) {
    Object r;
    r.set("Часы", hours);
    rows.emplace_back(std::move(r));
  }
  ctx.set("Итог", std::move(rows));
  // Only a namespace attribute keeps a value set inside the loop once the loop ends.
  EXPECT_EQ(render("{% set ns = namespace(всего=0) %}{% for r in Итог %}"
                   "{% set ns.всего = ns.всего + r.Часы %}{% endfor %}{{ ns.всего }}",
                   ctx),
            "72");
  EXPECT_EQ(
      render("{{ Итог|sum(attribute='Часы') }} {{ Итог|map(attribute='Часы')|join(',') }}", ctx),
      "72 16,24,32");
  EXPECT_EQ(render("{{ Итог|selectattr('Часы', 'gt', 20)|list|length }}", ctx), "2");
}

TEST(Language, SlicesCountCodePoints) {
  // 'Иванов'[:3] takes three letters, not three bytes. [::-1] reverses letters, so no byte pair is
  // split.
  EXPECT_EQ(render("{{ 'Иванов'[:3] }}|{{ 'Иванов'[::-1] }}|{{ [1, 2, 3, 4][1:3] }}"),
            "Ива|вонавИ|[2, 3]");
}

TEST(Language, ConditionalExpressionsAndLoopFilters) {
  EXPECT_EQ(render("{{ 'да' if 1 > 0 else 'нет' }}{{ 'x' if false }}"), "да");
  // With the filter, loop.length counts only the kept items: three of six. An "if" without "else"
  // prints nothing.
  EXPECT_EQ(render("{% for i in range(6) if i is even %}{{ i }}{{ loop.length }} {% endfor %}"),
            "03 23 43 ");
  EXPECT_EQ(render("{% for i in [1, 2, 3] %}{{ loop.cycle('a', 'b') }}{% endfor %}"), "aba");
}

TEST(Language, RawBlocksAndPrintedCollections) {
  EXPECT_EQ(render("{% raw %}{{ ФИО }}{% endraw %}"), "{{ ФИО }}");
  EXPECT_EQ(render("{{ ['а', 1, 2.5, none, true] }}"), "['а', 1, 2.5, None, True]");
  EXPECT_EQ(render("{{ {'к': \"д'Арк\"} }}"), "{'к': \"д'Арк\"}");
}

TEST(Language, FloatsPrintInTheirShortestForm) {
  Object ctx;
  ctx.set("a", 1e15);
  ctx.set("b", 1e-5);
  ctx.set("c", 0.0001);
  ctx.set("d", -2.5e-300);
  // 1e15 prints in full with ".0", while 1e22 and 1e-05 use an exponent, as Python's repr does for
  // these values.
  EXPECT_EQ(render("{{ a }} {{ b }} {{ c }} {{ d }} {{ 1e22 }}", ctx),
            "1000000000000000.0 1e-05 0.0001 -2.5e-300 1e+22");
  // round(-2) keeps the type: a float stays a float and an int an int. 1250 goes down to 1200 and
  // 1350 up to 1400, rounding halves to even.
  EXPECT_EQ(render("{{ 1234.5|round(-2) }} {{ 1250|round(-2) }} {{ 1350|round(-2) }}"),
            "1200.0 1200 1400");
}

TEST(Language, UnknownFunctionsAndMethodsFailWhenRendered) {
  EXPECT_THROW(render("{{ нет() }}"), RenderError);
  EXPECT_THROW(render("{{ ФИО.нет() }}", row()), RenderError);
  // split() with no argument splits on whitespace, so |last gives "Иван".
  EXPECT_EQ(render("{{ ФИО.split()|last }} {{ ФИО.startswith('Ив') }}", row()), "Иван True");
}

TEST(Language, UndeclaredNamesAreTheContextNamesTheTemplateReads) {
  struct Case {
    const char* source;
    std::vector<std::string> names;
  } cases[] = {
      {"{{ ФИО }} {{ s.Группа }} {{ ФИО }}", {"ФИО", "s"}},
      {"{% for s in Итог if s.Пол %}{{ s.ФИО }}{{ loop.index }}{% else %}{{ s }}{% endfor %}",
       {"Итог", "s"}},
      {"{% set n = Объём * 2 %}{{ n }}{% if x %}{% set m = 1 %}{% endif %}{{ m }}", {"Объём", "x"}},
      {"{% set ns = namespace(k=0) %}{% set ns.k = ns.k + 1 %}{{ range(3)|list }}{{ нет() }}", {}},
      {"{% set t %}{{ a }}{% endset %}{{ t }}", {"a"}},
      {"{{ x|default(y) }}{{ (a ~ b) if c else d }}", {"x", "y", "c", "a", "b", "d"}},
  };
  for (const Case& c : cases) {
    auto names = Template::parse(c.source).undeclared_names();
    // Sorted, since only the set of names is compared and not their order.
    std::sort(names.begin(), names.end());
    auto expected = c.names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << c.source;
  }
}

}  // namespace
}  // namespace zorvik::jinja
