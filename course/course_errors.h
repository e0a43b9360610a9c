// The course pipelines' own failures.
//
// Each carries the complete text its message box shows (in Russian), so the pipelines'
// tops only choose the box and the title. The kind names the condition.
#pragma once

#include <filesystem>
#include <source_location>
#include <string>

#include "base/error.h"

namespace zorvik {

class CourseError : public Error {
 public:
  CourseError(std::string kind, const std::string& user_message,
              std::source_location where = std::source_location::current())
      : Error(std::move(kind), user_message, where) {}
};

// The template folder holds no file at all. Kind "NotFileSource".
class NotFileSource : public CourseError {
 public:
  explicit NotFileSource(std::source_location where = std::source_location::current());
};

// The result folder is the template folder or lies inside it. Kind "SamePathFolder".
class SamePathFolder : public CourseError {
 public:
  explicit SamePathFolder(std::source_location where = std::source_location::current());
};

// The result folder lies inside the template folder, where its documents would be taken
// for templates on the next run. Kind "ResultInsideTemplates".
class ResultInsideTemplates : public CourseError {
 public:
  explicit ResultInsideTemplates(std::source_location where = std::source_location::current());
};

// A template failed while being filled in (not by its syntax): names the template, and
// the place of the fault on a last line when `place` is not empty. Kind "TemplateFailed".
class TemplateFailed : public CourseError {
 public:
  TemplateFailed(const std::filesystem::path& template_path, const std::string& reason,
                 const std::string& place = {},
                 std::source_location where = std::source_location::current());
};

}  // namespace zorvik
