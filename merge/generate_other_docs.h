// The mail merge: one .docx template and the first sheet of any workbook.
//
// generate_docs_from_template() renders one document per row named after a chosen
// column, one document for a chosen value, or all rows combined into one document;
// optionally filed into sub-folders by up to three columns, with PDF copies, or as PDF
// files only. It ends every run with exactly one closing message box: the success
// message or one error message, under the title kMergeTitle. A run that succeeds shows,
// before its success message, one warning naming the names its template reads that no
// column of the sheet provides (they were printed empty). A template fault's message
// ends with a line "Место ошибки: …" when the document layer could tell where it is.
#pragma once

#include <string>

#include "office/pdf/pdf_converter.h"
#include "run/reporter.h"

namespace zorvik::merge {

inline constexpr const char* kMergeTitle = "Зорвик Создание документов ДПО,ПО";

// The form's values as typed. Check buttons are "Yes" or "No"; anything but "Yes" is "No".
struct OtherDocsForm {
  std::string name_file_template_doc;        // the .docx template
  std::string name_file_data_doc;            // the data workbook (its first worksheet is read)
  std::string name_column;                   // the column naming the files, matched exactly
  std::string name_type_file;                // the document type opening every file name
  std::string path_to_end_folder_doc;        // the result folder; it must exist
  std::string name_value_column;             // the single value (single-value mode)
  std::string mode_pdf = "No";               // also a PDF copy of every document
  std::string mode_combine = "No";           // one combined document
  std::string mode_group = "No";             // one document for the single value
  std::string mode_structure_folder = "No";  // file results into sub-folders
  std::string number_structure_folder;       // the folder column numbers, e.g. "4,15,8"
  std::string mode_full = "No";              // PDF files only
};

// Runs the mail merge and reports through `reporter`. `converter` makes the PDF files;
// null means the system's own (LibreOffice when installed). Asking for PDF where no
// converter is available is refused before anything is read.
void generate_docs_from_template(const OtherDocsForm& form, Reporter& reporter,
                                 pdf::PdfConverter* converter = nullptr);

}  // namespace zorvik::merge
