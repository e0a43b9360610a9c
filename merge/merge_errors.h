// The mail merge's own failures. They carry no data: each maps to one fixed message.
#pragma once

#include <source_location>

#include "base/error.h"

namespace zorvik::merge {

#define ZORVIK_MERGE_ERROR(Name, what)                                          \
  class Name : public Error {                                                   \
   public:                                                                      \
    explicit Name(std::source_location where = std::source_location::current()) \
        : Error(#Name, what, where) {}                                          \
  };

// A forbidden combination of check buttons.
ZORVIK_MERGE_ERROR(CheckBoxException, "single-value mode cannot be combined with this mode")
// No row holds the single value.
ZORVIK_MERGE_ERROR(NotFoundValue, "no row holds the chosen value")
// A folder column number past the table.
ZORVIK_MERGE_ERROR(NotNumberColumn, "no column at a typed position")
// No folder column number, or more than three.
ZORVIK_MERGE_ERROR(NoMoreNumberColumn, "one to three column numbers are needed")
// PDF asked for where no converter is installed.
ZORVIK_MERGE_ERROR(PdfLinux, "no PDF converter on this system")

#undef ZORVIK_MERGE_ERROR

}  // namespace zorvik::merge
