/*
 * Tests the error log against a temporary file: that open empties it, the shape of the header
 * line, the traceback lines, the user message with and without an open log, and the function-name
 * trimming.
 */
#include "run/error_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "base/error.h"
#include "base/fs.h"

namespace zorvik {
namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void failing_operation() {
  throw Error("NotReqSheet", "нет листа 'Описание'");
}

TEST(ErrorLogTest, OpenEmptiesTheLogAndRecordsCarryTheFailureOrigin) {
  TempDir dir;
  auto path = dir.path() / "error.log";
  // Earlier content proves that open truncates rather than appends.
  std::ofstream(path) << "records of an earlier run\n";
  ASSERT_TRUE(error_log::open(path));
  EXPECT_EQ(slurp(path), "");

  try {
    failing_operation();
  } catch (const Error& e) {
    // Logged from inside the test body, so the header names TestBody, while the Error carries
    // failing_operation's own place for the traceback.
    error_log::log_failure(&e);
  }
  error_log::close();

  std::string log = slurp(path);
  std::istringstream lines(log);
  std::string header;
  std::getline(lines, header);
  // HH:MM:SS - source file - level - function: line - message
  EXPECT_TRUE(std::regex_match(
      header,
      std::regex(
          R"(\d\d:\d\d:\d\d - error_log_test - ERROR - TestBody: \d+ - AN ERROR HAS OCCURRED)")))
      << header;
  EXPECT_NE(log.find("NotReqSheet: нет листа 'Описание'"), std::string::npos);
  EXPECT_NE(log.find("in failing_operation"), std::string::npos);
}

// The box of an unforeseen failure names its cause and where the log is, so that the user
// need not know where an installed program keeps it.
TEST(ErrorLogTest, FailureTextNamesTheCauseAndTheLogPath) {
  // Only the first line of what() may reach the message.
  const std::runtime_error damaged("not a zip archive\nsecond line");
  TempDir dir;
  // A Cyrillic folder name checks that the path is shown converted to UTF-8.
  auto path = dir.path() / "Журнал" / "error.log";
  std::filesystem::create_directories(path.parent_path());
  ASSERT_TRUE(error_log::open(path));
  EXPECT_EQ(error_log::failure_text("Возникла ошибка!!!", &damaged),
            "Возникла ошибка!!!\nПричина: not a zip archive\nФайл журнала: " + path_to_utf8(path));
  EXPECT_EQ(error_log::failure_text("Непредвиденная ошибка.", nullptr),
            "Непредвиденная ошибка.\nФайл журнала: " + path_to_utf8(path));
  // The command line keeps no log: the cause alone.
  error_log::close();
  // After close the path line is gone, though the cause stays.
  EXPECT_EQ(error_log::failure_text("Возникла ошибка!!!", &damaged),
            "Возникла ошибка!!!\nПричина: not a zip archive");
}

TEST(ErrorLogTest, HeaderFormatAndBareFunctionNames) {
  std::source_location here = std::source_location::current();
  std::string header = error_log::format_header(9, 5, 7, here);
  // Forty characters reach just past the level into the function name, whose full spelling from
  // std::source_location is up to the compiler.
  EXPECT_EQ(header.substr(0, 40), "09:05:07 - error_log_test - ERROR - Test");
  EXPECT_EQ(error_log::bare_function_name(
                "void zorvik::generate_docs_from_template(const std::string&, int)"),
            "generate_docs_from_template");
  // There is no "::" in the name, so only the return type is cut.
  EXPECT_EQ(error_log::bare_function_name("int main()"), "main");
}

}  // namespace
}  // namespace zorvik
