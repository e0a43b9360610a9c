/*
 * Runs a fake echo program through run_program and start_child_process: awkward arguments must
 * arrive unchanged, a child must answer lines over pipes and report its exit, and a missing
 * program must give -2, a logged reason and a null child.
 */
#include "base/process.h"

#include <gtest/gtest.h>

#include "base/fs.h"

namespace zorvik {
namespace {

// A test program that prints its arguments, one "[...]" a line, then what it read.
const std::string kEcho = ZORVIK_FAKE_WORD_SHELL;

// Arguments that a command line or a shell would misread reach the program unchanged.
const std::vector<std::string> kAwkward = {
    "plain", "two words", "quote\"inside", "trailing\\", "\\\\server\\share\\a b\\",
    "Ж ж ё", "",          "$(id); del *",  "a\tb"};

TEST(ProcessTest, ArgumentsArriveExactlyAsGiven) {
  TempDir dir;
  std::vector<std::string> argv = {kEcho, "--echo-args"};
  argv.insert(argv.end(), kAwkward.begin(), kAwkward.end());
  argv.insert(argv.end(), {"--exit", "3"});
  fs::path log = dir.path() / "log.txt";
  // The status returned is the program's own exit code, the 3 asked for by "--exit 3".
  EXPECT_EQ(run_program(argv, log, std::chrono::seconds(60)), 3);
  std::string expected;
  for (const auto& a : kAwkward) expected += "[" + a + "]\n";
  std::string printed = read_file(log);
  // Every '\r' is dropped so that lines ended with "\r\n" compare equal to the expected "\n".
  std::erase(printed, '\r');
  EXPECT_EQ(printed, expected + "exit 3\n");
}

TEST(ProcessTest, AChildReadsAndAnswersLines) {
  TempDir dir;
  auto child = start_child_process({kEcho, "--echo-args", "Ж ж"}, dir.path() / "log.txt");
  ASSERT_TRUE(child);
  EXPECT_EQ(child->read_line(), "[Ж ж]");
  EXPECT_TRUE(child->write_line("первая строка"));
  EXPECT_EQ(child->read_line(), "read [первая строка]");
  EXPECT_EQ(child->finish(std::chrono::seconds(30)), 0);
  // Lines the child wrote before exiting stay readable after finish(); once they are read, the end
  // of output gives nullopt.
  EXPECT_EQ(child->read_line(), "exit 0");
  EXPECT_EQ(child->read_line(), std::nullopt);
}

TEST(ProcessTest, MissingProgramsAreReported) {
  TempDir dir;
  // -2 means the program could not be started; the reason is then written to the log, so it is not
  // empty.
  EXPECT_EQ(run_program({path_to_utf8(dir.path() / "no-such-program"), "x"}, dir.path() / "log.txt",
                        std::chrono::seconds(10)),
            -2);
  EXPECT_NE(read_file(dir.path() / "log.txt"), "");
  EXPECT_EQ(
      start_child_process({path_to_utf8(dir.path() / "no-such-program")}, dir.path() / "log2.txt"),
      nullptr);
}

}  // namespace
}  // namespace zorvik
