// The context the template fuzz targets render with: a few names of each kind of value,
// shaped as the operations' rows are.
#pragma once

#include "office/jinja/value.h"

namespace zorvik::fuzz {

inline const jinja::Object& small_context() {
  static const jinja::Object context = [] {
    using namespace zorvik::jinja;
    Object person;
    person.set("ФИО", Value("Иванов Иван Иванович"));
    person.set("Дата", Value("01.02.2003"));
    person.set("Часы", Value(72));
    Object other;
    other.set("ФИО", Value("Петрова Анна"));
    other.set("Дата", Value::none());
    other.set("Часы", Value(1.5));
    Object c;
    c.set("ФИО", Value("Иванов Иван Иванович"));
    c.set("s", Value(person));
    c.set("Итог", Value(List{Value(person), Value(other)}));
    c.set("n", Value(3));
    c.set("x", Value(2.5));
    c.set("t", Value("a<b>&\"c\"\n\tтекст\f\a"));
    c.set("b", Value(true));
    c.set("empty", Value(List{}));
    return c;
  }();
  return context;
}

}  // namespace zorvik::fuzz
