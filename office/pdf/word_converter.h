// Converting documents to PDF with Microsoft Word, through its COM automation.
//
// A small PowerShell script (word_script()) is written into the converter's own scratch
// folder and run hidden; it starts Word once and converts one document for every line it
// reads, answering a line for each:
//
//   we send        "<source .docx>\t<target .pdf>"
//   it answers     "ready" once Word has started, then "ok" or "failed\t<reason>" per line
//
// Word stays open between the documents of one run (one WordConverter) and quits when
// the converter goes away. Only files of the scratch folder, under plain numbered names,
// reach the script; the results are then put in place like every file we write.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "base/fs.h"
#include "base/process.h"
#include "office/pdf/pdf_converter.h"

namespace zorvik::pdf {

class WordConverter : public PdfConverter {
 public:
  // `shell` runs the script (powershell.exe; tests give a stand-in). `timeout` is the
  // longest one document may take, Word's start included.
  explicit WordConverter(fs::path shell, std::chrono::seconds timeout = std::chrono::seconds(300));
  ~WordConverter() override;

  bool available() const override;
  std::string name() const override { return "Microsoft Word"; }
  void convert(const std::vector<ConversionJob>& jobs) override;

  // The arguments the shell gets before the script's path.
  static const std::vector<std::string>& shell_arguments();

 private:
  void start_session();
  void end_session();
  // The script's next answer, or nullopt when it gave none within `timeout_` (it is then
  // ended) or has gone away.
  std::optional<std::string> answer();

  fs::path shell_;
  std::chrono::seconds timeout_;
  std::unique_ptr<TempDir> work_;
  std::unique_ptr<ChildProcess> session_;
  std::size_t next_ = 0;  // numbers the scratch files of the session
};

// The PowerShell script, ASCII only.
std::string_view word_script();

}  // namespace zorvik::pdf
