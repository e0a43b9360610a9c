// The work budget of a render: hostile templates end with a RenderError that names the
// bound they hit, within seconds and before they take the machine's memory; legitimate
// large renders still render.

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "office/jinja/template.h"

namespace zorvik::jinja {
namespace {

// The message tails at default RenderOptions. They show the defaults: 256 MiB per value, 2 GiB
// created in total, and 20,000,000 created items.
constexpr const char* kTooBig = "результат слишком велик (предел 256 МиБ)";
constexpr const char* kTooManyBytes = "шаблон создаёт слишком много данных (предел 2 ГиБ)";
constexpr const char* kTooManyItems =
    "шаблон создаёт слишком много данных (предел 20000000 элементов)";

struct Hostile {
  const char* name;
  const char* source;
  // Matched as a substring, because what() puts the position before this text.
  const char* message;  // what the error says after its position
};

// Returns what() of the RenderError and also checks its kind. If the template renders, the test
// fails and an empty string comes back.
std::string render_error(std::string_view source, const RenderOptions& options = {}) {
  try {
    Template::parse(source).render({}, options);
  } catch (const RenderError& e) {
    EXPECT_EQ(e.kind(), "TemplateRender");
    return e.what();
  }
  ADD_FAILURE() << "rendered: " << source;
  return {};
}

class HostileTemplate : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileTemplate, EndsWithTheBoundItHit) {
  const Hostile& c = GetParam();
  const auto start = std::chrono::steady_clock::now();
  std::string message = render_error(c.source);
  // This is the only assertion. The elapsed time is only printed and recorded.
  EXPECT_NE(message.find(c.message), std::string::npos) << message;
  // Reported, not asserted: how long the machine was held.
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  RecordProperty("seconds", std::to_string(took.count()));
  std::printf("  %s: %.2f s\n", c.name, took.count());
}

// The last argument turns each case's name into the test name, so names must be unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Budget, HostileTemplate,
    ::testing::Values(
        // Padding a group to a huge size fails before it pads.
        Hostile{"batch_fill", "{{ [1, 2, 3]|batch(1000000000, 'x')|list }}", kTooBig},
        Hostile{"slice_fill", "{{ [1]|slice(1000000000, 0)|list }}", kTooBig},
        Hostile{"slice_many", "{{ [1]|slice(10**15)|list }}", kTooBig},
        Hostile{"center", "{{ 'a'|center(10**9) }}", kTooBig},
        Hostile{"indent_width", "{{ 'a\nb'|indent(10**9) }}", kTooBig},
        Hostile{"replace_growth", "{{ ('x' * 1000000)|replace('x', 'y' * 1000) }}", kTooBig},
        Hostile{"string_times", "{{ 'ab' * 300000000 }}", kTooBig},
        Hostile{"list_times", "{% for x in [0] * 60000000 %}{% endfor %}", kTooBig},
        Hostile{"split", "{{ ('a,' * 50000000).split(',')|length }}", kTooBig},
        Hostile{"format_width", "{{ ('%(a)99999s' * 3000) % {'a': 1} }}", kTooBig},
        // A list whose items share their parts prints far longer than it is.
        Hostile{"shared_print",
                "{% set a = [1] * 1000 %}{% set b = [a] * 1000 %}{% set c = [b] * 1000 %}{{ c }}",
                kTooBig},
        Hostile{"shared_join",
                "{% set a = ['x'] * 1000 %}{% set b = [a] * 1000 %}{% set c = [b] * 1000 %}"
                "{{ c|join }}",
                kTooBig},
        Hostile{"shared_tojson",
                "{% set a = [1] * 1000 %}{% set b = [a] * 1000 %}{% set c = [b] * 1000 %}"
                "{{ c|tojson }}",
                kTooBig},
        Hostile{"shared_pprint",
                "{% set a = [1] * 1000 %}{% set b = [a] * 1000 %}{% set c = [b] * 1000 %}"
                "{{ c|pprint }}",
                kTooBig},
        Hostile{"shared_concat",
                "{% set a = [1] * 1000 %}{% set b = [a] * 1000 %}{% set c = [b] * 1000 %}"
                "{{ (c ~ '')|length }}",
                kTooBig},
        Hostile{"shared_format",
                "{% set a = [1] * 1000 %}{% set b = [a] * 1000 %}{% set c = [b] * 1000 %}"
                "{{ '%s'|format(c)|length }}",
                kTooBig},
        Hostile{"shared_separator",
                "{% set a = [1] * 1000 %}{% set b = [a] * 1000 %}{% set c = [b] * 1000 %}"
                "{{ [1, 2]|join(c) }}",
                kTooBig},
        Hostile{"shared_attribute",
                "{% set a = [1] * 1000 %}{% set b = [a] * 1000 %}{% set c = [b] * 1000 %}"
                "{{ [1, 2]|sort(attribute=c) }}",
                kTooBig},
        // Loops that build and throw away large values on every pass.
        Hostile{"string_per_pass",
                "{% for i in range(1000) %}{{ ('x' * 60000000)|length }}{% endfor %}",
                kTooManyBytes},
        Hostile{"nested_loops_strings",
                "{% for i in range(3000) %}{% for j in range(3000) %}"
                "{% set s = 'x' * 1000 ~ i %}{% endfor %}{% endfor %}",
                kTooManyBytes},
        Hostile{"macro_per_pass",
                "{% macro m() %}{{ 'x' * 1000000 }}{% endmacro %}"
                "{% for i in range(100000) %}{% set s = m() %}{% endfor %}",
                kTooManyBytes},
        Hostile{"set_block_per_pass",
                "{% for i in range(100000) %}{% set s %}{{ 'y' * 1000000 }}{% endset %}"
                "{% endfor %}",
                kTooManyBytes},
        Hostile{"string_index_per_pass",
                "{% set s = 'я' * 50000000 %}{% for i in range(100000) %}{{ s[-1] }}{% endfor %}",
                kTooManyBytes},
        Hostile{"string_slice_per_pass",
                "{% set s = 'я' * 10000000 %}{% for i in range(100000) %}{{ s[-2:] }}{% endfor %}",
                kTooManyBytes},
        Hostile{"wordwrap_per_pass",
                "{% set s = 'слово ' * 400000 %}{% for i in range(100000) %}"
                "{{ s|wordwrap(5)|length }}{% endfor %}",
                kTooManyBytes},
        // Comparisons that read far more than they build.
        Hostile{"in_list_per_pass",
                "{% set big = range(100000)|list %}{% for i in range(100000) %}"
                "{% for j in range(100) %}{% if -1 in big %}{% endif %}{% endfor %}{% endfor %}",
                kTooManyBytes},
        Hostile{"in_string_per_pass",
                "{% set s = 'x' * 100000000 %}{% for i in range(100000) %}"
                "{% if 'y' in s %}{% endif %}{% endfor %}",
                kTooManyBytes},
        Hostile{"equal_strings_per_pass",
                "{% set s = 'x' * 100000000 %}{% set t = 'x' * 100000000 %}"
                "{% for i in range(100000) %}{% if s == t %}{% endif %}{% endfor %}",
                kTooManyBytes},
        Hostile{"length_per_pass",
                "{% set s = 'я' * 50000000 %}{% for i in range(100000) %}{{ s|length }}"
                "{% endfor %}",
                kTooManyBytes},
        Hostile{"shared_equal",
                "{% set a = [1] * 1000 %}{% set b = [a] * 1000 %}{% set c = [b] * 1000 %}"
                "{% set d = [[[1] * 1000] * 1000] * 1000 %}{{ c == d }}",
                kTooManyBytes},
        Hostile{"shared_order",
                "{% set a = [1] * 1000 %}{% set b = [a] * 1000 %}{% set c = [b] * 1000 %}"
                "{% set d = [[[1] * 1000] * 1000] * 1000 + [0] %}{{ c < d }}",
                kTooManyBytes},
        Hostile{"list_per_pass",
                "{% for i in range(1000) %}{{ ([0] * 5000000)|length }}{% endfor %}",
                kTooManyItems},
        Hostile{"range_joined",
                "{% for i in range(100000) %}{{ range(100000)|join(',')|length }}{% endfor %}",
                kTooManyItems},
        Hostile{"sort_per_pass",
                "{% for i in range(100000) %}{{ range(100000)|sort|first }}{% endfor %}",
                kTooManyItems},
        Hostile{"unique_per_pass",
                "{% for i in range(100000) %}{{ range(100000)|unique|last }}{% endfor %}",
                kTooManyItems}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Budget, BoundsComeFromTheOptions) {
  RenderOptions options;
  // 100 passes of 20,000 bytes make 2,000,000 bytes against 1,048,576, which is passed on pass 53.
  options.max_created_bytes = 1 << 20;
  EXPECT_NE(render_error("{% for i in range(100) %}{% set s = 'x' * 20000 %}{% endfor %}", options)
                .find("слишком много данных (предел 1 МиБ)"),
            std::string::npos);
  options = {};
  options.max_created_items = 1000;
  // 100 passes of range(20) create 2,000 items against a bound of 1,000.
  EXPECT_NE(render_error("{% for i in range(100) %}{% set l = range(20) %}{% endfor %}", options)
                .find("слишком много данных (предел 1000 элементов)"),
            std::string::npos);
  options = {};
  // 5001 bytes fails but exactly 5000 renders, so a value may reach the bound but not pass it.
  options.max_value_bytes = 5000;
  EXPECT_NE(
      render_error("{{ 'x' * 5001 }}", options).find("результат слишком велик (предел 5000 байт)"),
      std::string::npos);
  EXPECT_EQ(Template::parse("{{ ('x' * 5000)|length }}").render({}, options), "5000");
  // The bound on one value never exceeds the bound on the output.
  options = {};
  // The output bound of 3000 also caps one value. The 4000-byte string fails and names 3000, even
  // though only "4000" would be printed.
  options.max_output_bytes = 3000;
  EXPECT_NE(render_error("{{ ('x' * 4000)|length }}", options).find("предел 3000 байт"),
            std::string::npos);
}

TEST(Budget, MessagesQuoteValuesShort) {
  // A tuple of 10^9 leaves in an error message is quoted by its start and an ellipsis, which keeps
  // the message under 400 bytes.
  std::string message = render_error(
      "{% set a = [1] * 1000 %}{% set b = [a] * 1000 %}{% set c = [b] * 1000 %}"
      "{% for x, y in [c] %}{% endfor %}");
  EXPECT_NE(message.find("нельзя разложить [[[1, 1, 1"), std::string::npos) << message;
  EXPECT_NE(message.find("… на 2 переменных"), std::string::npos) << message;
  EXPECT_LT(message.size(), 400u);
}

TEST(Budget, ErrorStandsAtTheExpression) {
  RenderOptions options;
  // Ten passes of 200,000 bytes each; 1 MiB is passed on the sixth.
  options.max_created_bytes = 1 << 20;
  try {
    Template::parse(
        "начало\n{% for i in range(10) %}\n  {{ ('x' * 200000) is string }}{% endfor %}")
        .render({}, options);
    FAIL();
  } catch (const RenderError& e) {
    EXPECT_EQ(e.position().line, 3) << e.what();
    EXPECT_EQ(e.position().column, 11) << e.what();  // the operator that builds
  }
}

// Every builder charges what it builds: a loop that applies one of them to values of the
// context, which cost nothing themselves, reaches a small budget.
TEST(Budget, EveryBuilderCharges) {
  // The context is built in C++, so it charges nothing. Only what the template builds from it
  // counts.
  List numbers, rows;
  for (int i = 0; i < 100; ++i) {
    numbers.emplace_back(i);
    Object row;
    row.set("x", i % 3);
    rows.emplace_back(std::move(row));
  }
  Object object;
  object.set("a", 1);
  object.set("b", std::string(1000, 'x'));
  Object context;
  context.set("n", Value(std::move(numbers)));
  context.set("rows", Value(std::move(rows)));
  context.set("d", Value(std::move(object)));
  context.set("s", std::string(1000, 'x'));
  context.set("w", [] {
    std::string w;
    for (int i = 0; i < 500; ++i) w += "x ";
    return w;
  }());
  context.set("lines", [] {
    std::string w;
    for (int i = 0; i < 500; ++i) w += "x\n";
    return w;
  }());
  RenderOptions options;
  options.max_created_items = 100'000;
  // The bounds are small enough that any builder charging even a few dozen bytes or one item per
  // pass fails within 100,000 passes. For example, n|select('odd') makes 50 items per pass and
  // reaches 100,000 by pass 2,000. A builder that charged nothing would render, and the test would
  // fail.
  options.max_created_bytes = 1 << 20;
  const char* builders[] = {
      "[s, s, s]",
      "{'a': s, 'b': s}",
      "s * 2",
      "s ~ s",
      "s + s",
      "n + n",
      "n * 2",
      "n[1:]",
      "s[1:]",
      "range(100)",
      "n|list",
      "n|reverse",
      "n|sort",
      "n|unique|list",
      "n|map('string')|list",
      "n|select('odd')",
      "n|reject('odd')",
      "rows|selectattr('x')",
      "n|batch(3)",
      "n|slice(3)",
      "rows|groupby('x')",
      "n|join(',')",
      "n|tojson",
      "n|pprint",
      "n|string",
      "d|dictsort",
      "d|items",
      "d.items()",
      "d|urlencode",
      "d|xmlattr",
      "w|wordwrap(10)",
      "lines|indent(4)",
      "s|replace('x', 'yz')",
      "s|upper",
      "s|center(2000)",
      "'%s %s'|format(s, 1)",
      "'%s' % s",
      "w.split()",
      "s|list",
      "s|e",
      "s|safe",
      "s|title",
      "dict(a=s, b=n)",
      "s|truncate(900)",
      "s|reverse",
  };
  // Either bound is accepted, since both messages contain "слишком много данных".
  for (const char* builder : builders) {
    std::string source =
        "{% for i in range(100000) %}{% set v = " + std::string(builder) + " %}{% endfor %}";
    try {
      Template::parse(source).render(context, options);
      ADD_FAILURE() << builder << " rendered";
    } catch (const RenderError& e) {
      EXPECT_NE(std::string(e.what()).find("слишком много данных"), std::string::npos)
          << builder << ": " << e.what();
    }
  }
}

TEST(Budget, LargeLegitimateRenderStillRenders) {
  // 100,000 rows of four columns: a table in a loop, a few filters on every row.
  List rows;
  // Reserved so that building the fixture in C++ stays quick. It is not charged to the render.
  rows.reserve(100'000);
  for (int i = 0; i < 100'000; ++i) {
    Object row;
    row.set("ФИО", "Иванов Иван Иванович " + std::to_string(i));
    row.set("Группа", "ОТ-" + std::to_string(i % 40));
    row.set("Часы", i % 72);
    row.set("Дата", "01.09.2026");
    rows.emplace_back(std::move(row));
  }
  Object context;
  context.set("строки", Value(std::move(rows)));
  const std::string source =
      "{% for s in строки %}<tr><td>{{ loop.index }}</td><td>{{ s.ФИО|upper }}</td>"
      "<td>{{ s.Группа }}</td><td>{{ '%3d'|format(s.Часы) }}</td><td>{{ s.Дата }}</td></tr>\n"
      "{% endfor %}"
      "Всего: {{ строки|length }}, часов: {{ строки|sum(attribute='Часы') }}, групп: "
      "{{ строки|map(attribute='Группа')|unique|list|length }}";
  std::string out = Template::parse(source).render(context);
  EXPECT_NE(out.find("<td>ИВАНОВ ИВАН ИВАНОВИЧ 99999</td>"), std::string::npos);
  // The hours sum is i % 72 over 100,000 rows: 1388 full cycles of 2556, plus 0..63 = 2016, giving
  // 3,549,744. i % 40 gives 40 distinct groups.
  EXPECT_NE(out.find("Всего: 100000, часов: 3549744, групп: 40"), std::string::npos);
}

}  // namespace
}  // namespace zorvik::jinja
