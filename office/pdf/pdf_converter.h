// Converting documents to PDF with an office suite.
//
//   auto converter = pdf::make_pdf_converter();
//   if (!converter->available()) …                // no office suite installed
//   converter->convert({{"a.docx", "a.pdf"}, {"b.docx", "out/b.pdf"}});
//
// A converter takes many documents at once: starting the office suite costs seconds, so
// every batch is converted by one run of it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "base/error.h"

namespace zorvik::pdf {

namespace fs = std::filesystem;

// A conversion failed, timed out, or no converter is available. Kind "PdfConversion".
class ConversionError : public Error {
 public:
  explicit ConversionError(const std::string& message,
                           std::source_location where = std::source_location::current())
      : Error("PdfConversion", message, where) {}
};

// One document to convert and the file to write (replaced when it exists).
struct ConversionJob {
  fs::path source;
  fs::path target;
};

class PdfConverter {
 public:
  virtual ~PdfConverter() = default;

  // Whether convert() can work at all.
  virtual bool available() const = 0;

  // The program that makes the PDF files, as users know it ("Microsoft Word",
  // "LibreOffice"); empty for none.
  virtual std::string name() const = 0;

  // Converts every job in one go. Targets that could be made are written even when
  // others fail; then ConversionError names the failed sources. A target open in an
  // office program is a FileSystemError (AccessRefused).
  virtual void convert(const std::vector<ConversionJob>& jobs) = 0;

  void convert_one(const fs::path& source, const fs::path& target) {
    convert({ConversionJob{source, target}});
  }
};

// Drives LibreOffice headless ("soffice --convert-to"). Every run uses its own
// throw-away profile, so it neither disturbs nor waits for a suite the user has open.
// The program is started with an argument vector, never through a shell.
class OfficeConverter : public PdfConverter {
 public:
  explicit OfficeConverter(fs::path program,
                           std::chrono::seconds timeout = std::chrono::seconds(600));

  bool available() const override;
  std::string name() const override { return "LibreOffice"; }
  void convert(const std::vector<ConversionJob>& jobs) override;

  // The same for any output filter of the suite, e.g. "txt:Text" or "docx"; the
  // filter's part before ':' is the extension the suite gives its outputs.
  void convert_to(const std::vector<ConversionJob>& jobs, const std::string& filter);

  const fs::path& program() const { return program_; }

 private:
  fs::path program_;
  std::chrono::seconds timeout_;
};

// A converter that is never available; convert() throws ConversionError.
class NoConverter : public PdfConverter {
 public:
  bool available() const override { return false; }
  std::string name() const override { return {}; }
  void convert(const std::vector<ConversionJob>& jobs) override;
};

// The converter of this system (office/pdf/converter_choice.h): on Windows Microsoft
// Word when installed, else LibreOffice; elsewhere LibreOffice; a NoConverter when none.
std::unique_ptr<PdfConverter> make_pdf_converter();

// Helpers of the converters.
// Copies a converted file from the scratch folder over `to`, atomically.
void place_converted(const fs::path& from, const fs::path& to);
// `path` made absolute as a file:// URL (forward slashes, reserved bytes and every
// non-ASCII byte percent-encoded).
std::string file_url(const fs::path& path);

}  // namespace zorvik::pdf
