// The core's reasons for refusing a file are English (they go to the error log as they
// are); a message box shows the user the Russian one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvik {

// The Russian for a reason a workbook or document could not be read or written:
//   "'/a/b.xlsx' is not a workbook: …"  → "файл «/a/b.xlsx» не является книгой Excel"
//   "'/a/b.xlsx' is damaged: …"         → "файл «/a/b.xlsx» повреждён"
// and likewise for encrypted (password-protected) workbooks, old .xls workbooks and
// OpenDocument spreadsheets under a workbook's name, missing files, refused access, a
// full or read-only disk. A reason that is already Russian is returned as it is; an
// English one not known here becomes a general Russian sentence.
std::string russian_reason(std::string_view reason);

// The message for a file that could not be written when the cause is its place rather
// than the file being open elsewhere: a folder of the same name is in the way, or the
// folder takes no new files. nullopt when the file itself is held, for which each
// operation has its own words.
std::optional<std::string> refused_place_message(const std::string& path);

// What the user should do with a file that is a workbook of another kind or one saved
// with a password, for the reasons the workbook reader gives for those ("Книга защищена
// паролем: …"), without the file's name; nullopt for any other reason.
std::optional<std::string> workbook_kind_advice(std::string_view reason);

}  // namespace zorvik
