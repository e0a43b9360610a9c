// The third tab, "Создание\nпрочих документов": the mail merge's form and launcher.
#pragma once

#include <QString>

#include "app/tab_page.h"
#include "merge/generate_other_docs.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zorvik::app {

class OperationRunner;

class MergeTab : public TabPage {
  Q_OBJECT
 public:
  MergeTab(OperationRunner* runner, QWidget* parent = nullptr);

  PathChooser* template_chooser() const { return template_; }
  PathChooser* data_chooser() const { return data_; }
  PathChooser* folder_chooser() const { return folder_; }
  QLineEdit* name_column_entry() const { return name_column_; }
  QLineEdit* type_entry() const { return type_; }
  QLineEdit* folder_numbers_entry() const { return folder_numbers_; }
  QLineEdit* value_entry() const { return value_; }
  QCheckBox* structure_check() const { return structure_; }
  QCheckBox* full_check() const { return full_; }
  QCheckBox* combine_check() const { return combine_; }
  QCheckBox* pdf_check() const { return pdf_; }
  QCheckBox* group_check() const { return group_; }
  QPushButton* action_button() const { return action_; }

  // The form's values as the operation takes them, read at the moment of the call.
  merge::OtherDocsForm form() const;

  // The launcher: checks the path slots, then runs the mail merge.
  void generate_docs_other();

 private:
  OperationRunner* runner_;
  PathChooser* template_;
  PathChooser* data_;
  PathChooser* folder_;
  QLineEdit* name_column_;
  QLineEdit* type_;
  QLineEdit* folder_numbers_;
  QLineEdit* value_;
  QCheckBox* structure_;
  QCheckBox* full_;
  QCheckBox* combine_;
  QCheckBox* pdf_;
  QCheckBox* group_;
  QPushButton* action_;
};

// "Yes" for a ticked check button, "No" otherwise.
QString check_value(const QCheckBox* box);

// The text of the "only PDF" option: how PDF files are made on this system, or what to
// install when they cannot be.
QString pdf_option_text(const pdf::PdfConverter& converter);

// A single-line entry 30 characters wide.
QLineEdit* make_entry(QWidget* parent);

}  // namespace zorvik::app
