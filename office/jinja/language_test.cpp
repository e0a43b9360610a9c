// The constructs beyond the case tables: how macros, escaping filters and markup meet a
// document's emit hook, the bounds on macros and recursive loops, the names a template
// reads, and what a syntax error tells about an unknown name.

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "office/jinja/template.h"

namespace zorvik::jinja {
namespace {

std::string render(std::string_view source, const Object& context = {},
                   const RenderOptions& options = {}) {
  return Template::parse(source).render(context, options);
}

// Escapes markup as a document does when it prints a value.
void xml_hook(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out.push_back(c);
    }
  }
}

RenderOptions document() {
  RenderOptions options;
  options.emit_value = xml_hook;
  return options;
}

TEST(DocumentEscaping, EveryValueIsEscapedExactlyOnce) {
  Object ctx;
  ctx.set("Организация", "ООО «Рога & Копыта» <филиал>");
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      // The escaping filters leave the escaping to the document.
      {"{{ Организация|e }}", "ООО «Рога &amp; Копыта» &lt;филиал&gt;"},
      {"{{ Организация|escape|e }}", "ООО «Рога &amp; Копыта» &lt;филиал&gt;"},
      {"{{ Организация|forceescape }}", "ООО «Рога &amp; Копыта» &lt;филиал&gt;"},
      {"<w{{ {'a': 'x & y'}|xmlattr }}/>", "<w a=\"x &amp; y\"/>"},
      // safe cannot smuggle markup into a document.
      {"{{ '<w:br/>'|safe }}", "&lt;w:br/&gt;"},
      // Text a macro, a caller or loop() rendered is document text already: its template
      // text stays as written, its values were escaped when it rendered them.
      {"{% macro m(x) %}<w:t>{{ x }}</w:t>{% endmacro %}{{ m(Организация|e) }}",
       "<w:t>ООО «Рога &amp; Копыта» &lt;филиал&gt;</w:t>"},
      {"{% macro m() %}<b>{{ caller() }}</b>{% endmacro %}{% call m() %}<i>{{ '&' }}</i>{% endcall "
       "%}",
       "<b><i>&amp;</i></b>"},
      {"{% for x in [['<'], ['&']] recursive %}{% if x is string %}<r>{{ x }}</r>{% else %}{{ "
       "loop(x) }}{% endif %}{% endfor %}",
       "<r>&lt;</r><r>&amp;</r>"},
      // A filter block filters the text of its body and prints it as a value.
      {"{% filter upper %}a{{ '<b>' }}{% endfilter %}", "A&lt;B&gt;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(c.source, ctx, document()), c.expected) << c.source;
  }
}

void bracket_hook(std::string& out, std::string_view text) {
  out += '[';
  out += text;
  out += ']';
}

TEST(DocumentEscaping, AHookThatDoesNotEscapeLetsTheFiltersEscape) {
  RenderOptions options;
  options.emit_value = bracket_hook;
  options.emit_escapes_markup = false;
  // Escaped text is markup and does not pass the hook again; other values do.
  EXPECT_EQ(render("{{ 'a<b'|e }}{{ 'c' }}", {}, options), "a&lt;b[c]");
  EXPECT_EQ(render("{% macro m() %}{{ 1 }}{% endmacro %}{{ m() }}", {}, options), "[1]");
}

TEST(Bounds, RunawayMacrosAndRecursiveLoopsFailWithoutExhaustingTheStack) {
  const char* runaway[] = {
      "{% macro m() %}{{ m() }}{% endmacro %}{{ m() }}",
      "{% macro m(n) %}{{ (((((m(n + 1)))))) ~ n }}{% endmacro %}{{ m(0) }}",
      "{% macro a() %}{{ b() }}{% endmacro %}{% macro b() %}{{ a() }}{% endmacro %}{{ a() }}",
      "{% for x in [1] recursive %}{{ loop([x]) }}{% endfor %}",
      "{% macro m() %}{% call m() %}{% endcall %}{% endmacro %}{{ m() }}",
  };
  for (const char* source : runaway) {
    EXPECT_THROW(render(source), RenderError) << source;
    // With the depth bound lifted, the stack bound still holds.
    RenderOptions options;
    options.max_depth = 1'000'000;
    EXPECT_THROW(render(source, {}, options), RenderError) << source;
  }
  // Legitimate recursion is untouched.
  EXPECT_EQ(
      render("{% macro f(n) %}{{ 1 if n < 2 else n * f(n - 1)|int }}{% endmacro %}{{ f(10) }}"),
      "3628800");
}

TEST(Bounds, MacroBodiesCountTowardsTheOutputAndLoopBounds) {
  RenderOptions options;
  options.max_output_bytes = 1000;
  EXPECT_THROW(render("{% macro m() %}{% for i in range(1000) %}0123456789{% endfor %}{% endmacro "
                      "%}{{ m()|length }}",
                      {}, options),
               RenderError);
  options = {};
  options.max_loop_iterations = 5000;
  EXPECT_THROW(render("{% macro m() %}{% for i in range(100) %}{% endfor %}{% endmacro %}"
                      "{% for i in range(100) %}{{ m() }}{% endfor %}",
                      {}, options),
               RenderError);
}

TEST(Bounds, MacrosRenderConcurrentlyFromOneTree) {
  Template tmpl = Template::parse(
      "{% macro row(p) %}{{ p }}:{{ caller(p * 2) }};{% endmacro %}"
      "{% for i in range(n) %}{% call(d) row(i) %}{{ d }}{% endcall %}{% endfor %}");
  Object ctx;
  ctx.set("n", 200);
  std::string expected = tmpl.render(ctx);
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&] {
      for (int k = 0; k < 20; ++k) result = tmpl.render(ctx);
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

TEST(SyntaxErrors, NameTheUnknownFilterTestOrTag) {
  struct Case {
    const char* source;
    const char* name;
  } cases[] = {
      {"{{ ФИО|склонять('р') }}", "склонять"},
      {"{% if ФИО is склоняемое %}{% endif %}", "склоняемое"},
      {"текст {% склонять ФИО %}", "склонять"},
      {"{% filter upper|склонять %}{% endfilter %}", "склонять"},
      {"{% for s in l %}{{ s|map('x')|нет }}{% endfor %}", "нет"},
  };
  for (const Case& c : cases) {
    try {
      Template::parse(c.source);
      ADD_FAILURE() << "parsed: " << c.source;
    } catch (const SyntaxError& e) {
      EXPECT_EQ(e.unknown_name(), c.name) << c.source;
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
    }
  }
}

TEST(SyntaxErrors, TemplatesNeverReadOtherFiles) {
  for (const char* source : {"{% include 'шапка.docx' %}", "{% extends 'base' %}",
                             "{% import 'm' as m %}", "{% from 'm' import f %}"}) {
    try {
      Template::parse(source);
      ADD_FAILURE() << "parsed: " << source;
    } catch (const SyntaxError& e) {
      EXPECT_NE(std::string(e.what()).find("не может читать другие файлы"), std::string::npos)
          << e.what();
      EXPECT_EQ(e.unknown_name(), "") << source;
    }
  }
}

TEST(UndeclaredNames, NamesTheTemplateBindsItselfAreNotReported) {
  struct Case {
    const char* source;
    std::vector<std::string> names;
  } cases[] = {
      {"{% macro m(a, b=c) %}{{ a }}{{ b }}{{ d }}{{ caller() }}{{ varargs }}{{ kwargs }}"
       "{% endmacro %}{{ m(e) }}",
       {"c", "d", "e"}},
      // A macro reads names when it is called: one defined later is no context name.
      {"{% macro a() %}{{ b() }}{{ k }}{% endmacro %}{% macro b() %}{% endmacro %}{% set k = 1 %}",
       {}},
      {"{% macro m() %}{{ caller(1) }}{% endmacro %}{% call(x) m(y) %}{{ x }}{{ z }}{% endcall %}",
       {"y", "z"}},
      {"{% with a = b, c = 1 %}{{ a }}{{ c }}{{ d }}{% endwith %}{{ a }}", {"b", "d", "a"}},
      {"{% for n in Разделы recursive %}{{ n.Имя }}{{ loop(n.Дети) }}{% endfor %}", {"Разделы"}},
      {"{% filter replace(x, '') %}{{ v }}{% set w = 1 %}{% endfilter %}{{ w }}", {"x", "v", "w"}},
      {"{% block b %}{{ v }}{% endblock %}{% autoescape on %}{{ u }}{% endautoescape %}",
       {"v", "on", "u"}},
      {"{{ '%s %s' % (a, b) }}{{ x|format(y) }}", {"a", "b", "x", "y"}},
  };
  for (const Case& c : cases) {
    auto names = Template::parse(c.source).undeclared_names();
    auto expected = c.names;
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << c.source;
  }
}

}  // namespace
}  // namespace zorvik::jinja
