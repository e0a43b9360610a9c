// Methods that change lists and objects in place: what the table of cases cannot show —
// the caller's values never change, renders on several threads share them safely, the
// budget bounds what the changes add, and what no change may do is refused.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "office/jinja/template.h"

namespace zorvik::jinja {
namespace {

std::string render_error(std::string_view source, const Object& context = {},
                         const RenderOptions& options = {}) {
  try {
    Template::parse(source).render(context, options);
  } catch (const RenderError& e) {
    return e.what();
  }
  ADD_FAILURE() << "rendered: " << source;
  return {};
}

Object group_context() {
  Object first, second;
  first.set("name", "Иванов");
  first.set("marks", Value(List{Value(5), Value(4)}));
  second.set("name", "Петров");
  second.set("marks", Value(List{Value(3)}));
  Object group;
  group.set("students", Value(List{Value(std::move(first)), Value(std::move(second))}));
  group.set("tags", Value(List{Value("а")}));
  group.set("meta", Value(Object()));
  return group;
}

TEST(Mutation, CallerValuesStayAsGiven) {
  const Object context = group_context();
  const std::string before = to_text(Value(Object(context)));
  // Every way a template can reach the caller's lists and objects: by name, through items
  // and attributes, through a loop variable, and as a value with no place of its own.
  Template tmpl = Template::parse(
      "{% set _ = tags.append('б') %}{% set _ = students[0].marks.pop() %}"
      "{% set _ = students[1].update({'name': 'Сидоров'}) %}{% set _ = meta.setdefault('k', 1) %}"
      "{% for s in students %}{% set _ = s.marks.clear() %}{{ s.marks }}{% endfor %}"
      "{% set _ = (students|first).marks.append(0) %}{% set _ = students.reverse() %}"
      "{{ tags }} {{ students[1].marks }} {{ students[0].name }} {{ meta }}");
  const std::string expected = "[][]['а', 'б'] [0] Сидоров {'k': 1}";
  EXPECT_EQ(tmpl.render(context), expected);
  EXPECT_EQ(to_text(Value(Object(context))), before);
  // A second render starts from the caller's values again.
  EXPECT_EQ(tmpl.render(context), expected);
  EXPECT_EQ(to_text(Value(Object(context))), before);
}

TEST(Mutation, ConcurrentRendersShareTheCallerList) {
  // One group's list of students, rendered through two templates on two threads at once;
  // each render changes what it was given and builds its own accumulator.
  const Object context = group_context();
  const Template appending = Template::parse(
      "{% set names = [] %}{% for s in students %}{% set _ = names.append(s.name) %}"
      "{% set _ = s.marks.append(1) %}{% endfor %}{% set _ = students.append('x') %}"
      "{{ names|join(',') }} {{ students|length }} {{ students[0].marks }}");
  const Template sorting = Template::parse(
      "{% set _ = students[0].marks.sort() %}{% set _ = tags.extend(['б', 'в']) %}"
      "{{ students[0].marks }} {{ tags|length }}");
  // A change through the loop variable stays with the variable's copy of the row: the
  // caller's list is not the render's to change.
  std::vector<std::string> failures[2];
  auto run = [&](int thread) {
    for (int i = 0; i < 2000; ++i) {
      const std::string a = appending.render(context);
      const std::string b = sorting.render(context);
      if (a != "Иванов,Петров 3 [5, 4]") failures[thread].push_back(a);
      if (b != "[4, 5] 3") failures[thread].push_back(b);
    }
  };
  std::thread other(run, 1);
  run(0);
  other.join();
  EXPECT_TRUE(failures[0].empty()) << failures[0].front();
  EXPECT_TRUE(failures[1].empty()) << failures[1].front();
  EXPECT_EQ(to_text(context.find("students")->as_list()[0]), "{'name': 'Иванов', 'marks': [5, 4]}");
}

TEST(Mutation, ChangesChargeTheBudget) {
  RenderOptions options;
  options.max_created_items = 1000;
  std::string message = render_error(
      "{% set items = [] %}{% for i in range(2000) %}{% set _ = items.append(i) %}{% endfor %}", {},
      options);
  EXPECT_NE(message.find("слишком много данных (предел 1000 элементов)"), std::string::npos)
      << message;
  // The copy a change of the caller's list makes is charged too.
  List big(600, Value(1));
  Object context;
  context.set("big", Value(std::move(big)));
  message = render_error("{% set _ = big.append(1) %}{% set _ = big.append(1) %}{{ big.copy() }}",
                         context, options);
  EXPECT_NE(message.find("предел 1000 элементов"), std::string::npos) << message;
  // A list that doubles itself stops at the bound on one value.
  message = render_error(
      "{% set l = [1] %}{% for i in range(100) %}{% set _ = l.extend(l) %}{% endfor %}");
  EXPECT_NE(message.find("результат слишком велик"), std::string::npos) << message;
}

TEST(Mutation, RefusesWhatWouldBreakTheRender) {
  // A loop holds the items of its list by their place: the list stays until it ends.
  EXPECT_NE(render_error("{% set l = range(2)|list %}{% for x in l %}{% set _ = l.append(x) %}"
                         "{% endfor %}")
                .find("список нельзя изменить, пока его перебирает цикл"),
            std::string::npos);
  EXPECT_NE(render_error("{% set l = [range(2)|list] %}{% for a, b in l %}{% set _ = l[0].pop() %}"
                         "{% endfor %}")
                .find("пока его перебирает цикл"),
            std::string::npos);
  // After the loop it may change; another list may change inside it.
  EXPECT_EQ(Template::parse("{% set l = [1, 2] %}{% set m = [] %}{% for x in l %}"
                            "{% set _ = m.insert(0, x) %}{% endfor %}{% set _ = l.pop() %}"
                            "{{ l }} {{ m }}")
                .render({}),
            "[1] [2, 1]");
  // A list or an object put inside itself could never be printed.
  for (const char* source : {"{% set l = [] %}{% set _ = l.append(l) %}",
                             "{% set l = [] %}{% set _ = l.append([[l]]) %}",
                             "{% set d = {} %}{% set _ = d.update(me=d) %}",
                             "{% set d = {} %}{% set _ = d.setdefault('me', [d]) %}",
                             "{% set l = [] %}{% set _ = l.insert(0, {'l': l}) %}"}) {
    EXPECT_NE(render_error(source).find("нельзя положить внутрь него самого"), std::string::npos)
        << source;
  }
}

}  // namespace
}  // namespace zorvik::jinja
