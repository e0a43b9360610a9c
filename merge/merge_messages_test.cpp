/*
 * Checks report_merge_failure by throwing a failure inside a lambda, catching it and reading the
 * one message a RecordingReporter collects. Template faults are checked only by how the text
 * starts and ends, so both the fixed text and the closing "Место ошибки" line are covered, with
 * and without a place set. File-system failures are checked for the advice each FsFailure gets. A
 * full disk reported with a WrittenCount must open its text with the written and total counts.
 */
#include "merge/merge_messages.h"

#include <gtest/gtest.h>

#include <functional>

#include "merge/generate_other_docs.h"
#include "office/jinja/template.h"

namespace zorvik::merge {
namespace {

// report_merge_failure reads the failure being handled, so it is called inside the catch. Exactly
// one message is expected. If `fault` throws nothing, or nothing is reported, an empty
// ReportedMessage comes back, so the later checks fail instead of reading past an empty vector.
ReportedMessage reported(const std::function<void()>& fault) {
  RecordingReporter reporter;
  try {
    fault();
  } catch (...) {
    report_merge_failure(reporter);
  }
  EXPECT_EQ(reporter.messages.size(), 1u);
  return reporter.messages.empty() ? ReportedMessage{} : reporter.messages.back();
}

// A template fault whose place the document layer told ends its message with that place
// on a line of its own; without a place the message is the fixed text alone.
TEST(MergeMessagesTest, TemplateFaultsEndWithTheirPlace) {
  // The expected tail of a syntax fault without a place; with a place, "\nМесто ошибки: " and the
  // place follow it.
  const std::string syntax_end =
      "в названии колонки должны быть только буквы и нижнее подчеркивание.\n{{Дата_рождения}}";
  const std::string general = "Возникла ошибка!!! Подробности ошибки в файле error.log";
  const std::string place = "основной текст, строка 3: {{ Дата рождения }}";
  struct Case {
    std::string name;
    std::function<void()> fault;
    std::string start, end;
  };
  const std::vector<Case> cases = {
      {"syntax, place told",
       [&] {
         jinja::SyntaxError e("unexpected name", {1, 12});
         e.set_place(place);
         throw e;
       },
       "Ошибка в оформлении вставляемых значений в шаблоне\n",
       syntax_end + "\nМесто ошибки: " + place},
      {"syntax, no place",
       [] {
         throw jinja::SyntaxError("unexpected name", {1, 12});
       },
       "Ошибка в оформлении вставляемых значений в шаблоне\n", syntax_end},
      {"rendering, place told",
       [&] {
         jinja::RenderError e("division by zero", {2, 4});
         e.set_place("верхний колонтитул, строка 2: {{ 1 // 0 }}");
         throw e;
       },
       general,
       general + "\nМесто ошибки: верхний колонтитул, строка 2: {{ 1 // 0 }}" +
           "\nПричина: строка 2, столбец 4: division by zero"},
      {"rendering, no place",
       [] {
         throw jinja::RenderError("division by zero", {2, 4});
       },
       general, general + "\nПричина: строка 2, столбец 4: division by zero"},
  };
  // SCOPED_TRACE labels each failed expectation with the case name, since all four cases share
  // these checks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportedMessage m = reported(c.fault);
    EXPECT_EQ(m.kind, MessageKind::Error);
    EXPECT_EQ(m.title, kMergeTitle);
    // Only the start and the end are compared, so whatever stands between the fixed opening and
    // the place is free to vary.
    EXPECT_TRUE(m.text.starts_with(c.start)) << m.text;
    EXPECT_TRUE(m.text.ends_with(c.end)) << m.text;
  }
}

// Each file-system refusal has its own advice; a full disk is never taken for a long path.
TEST(MergeMessagesTest, FileSystemFailuresSayWhatIsWrong) {
  struct Case {
    FsFailure failure;
    std::string says;
  };
  // Each phrase is searched anywhere in the text, not at its start.
  const Case cases[] = {
      {FsFailure::AccessRefused, "Закройте все файлы Word"},
      {FsFailure::PathNotFound, "в слишком длинном пути"},
      {FsFailure::DiskFull, "На диске не хватает места"},
      {FsFailure::Other, "Слишком длинный путь"},
  };
  for (const auto& c : cases) {
    ReportedMessage m =
        reported([&] { throw FileSystemError(c.failure, "/итог/Справка.docx", "cannot write"); });
    EXPECT_NE(m.text.find(c.says), std::string::npos) << m.text;
    // For DiskFull no "путь" may appear at all, so its advice can never read as the long-path
    // advice.
    if (c.failure == FsFailure::DiskFull) EXPECT_EQ(m.text.find("путь"), std::string::npos);
  }
  // A run that had written some documents says how many.
  RecordingReporter reporter;
  // 51 documents of 3000 written: the message must begin with "записано 51 из 3000".
  const WrittenCount written{51, 3000};
  try {
    throw FileSystemError(FsFailure::DiskFull, "/итог/Справка.docx", "cannot write");
  } catch (...) {
    report_merge_failure(reporter, &written);
  }
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_TRUE(reporter.messages[0].text.starts_with(
      "На диске не хватает места: документы записаны не все (записано 51 из 3000). "))
      << reporter.messages[0].text;
}

}  // namespace
}  // namespace zorvik::merge
