// The fourth tab, "Обработка\nсписка": a personal-data workbook and a result folder, three
// options and the entry of column numbers; the action button runs list processing.
#pragma once

#include "app/tab_page.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zorvik::app {

class OperationRunner;

class ListTab : public TabPage {
  Q_OBJECT
 public:
  // `runner` runs the operation and shows its boxes; it must outlive the tab.
  explicit ListTab(OperationRunner* runner, QWidget* parent = nullptr);

  PathChooser* file_chooser() const { return file_; }
  PathChooser* folder_chooser() const { return folder_; }
  QCheckBox* column_duplicates() const { return column_duplicates_; }
  QCheckBox* mixed_alphabets() const { return mixed_alphabets_; }
  QCheckBox* many_duplicates() const { return many_duplicates_; }
  QLineEdit* columns_entry() const { return columns_entry_; }
  QPushButton* run_button() const { return run_button_; }

  // The launcher of the action button.
  void process();

 private:
  OperationRunner* runner_;
  PathChooser* file_;
  PathChooser* folder_;
  QCheckBox* column_duplicates_;
  QCheckBox* mixed_alphabets_;
  QCheckBox* many_duplicates_;
  QLineEdit* columns_entry_;
  QPushButton* run_button_;
};

}  // namespace zorvik::app
