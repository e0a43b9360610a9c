// The first tab, "Создание документов\nДПО и ПО": the course workbook, the template folder,
// the result folder and the optional date on which ages are counted; the action button
// runs the course pipeline for individual students.
#pragma once

#include "app/tab_page.h"

class QLineEdit;
class QPushButton;

namespace zorvik::app {

class OperationRunner;

class CourseTab : public TabPage {
  Q_OBJECT
 public:
  // `runner` runs the operation and shows its boxes; it must outlive the tab.
  explicit CourseTab(OperationRunner* runner, QWidget* parent = nullptr);

  PathChooser* data_chooser() const { return data_; }
  PathChooser* template_chooser() const { return templates_; }
  PathChooser* result_chooser() const { return results_; }
  QLineEdit* date_entry() const { return date_; }
  QPushButton* action_button() const { return action_; }

  // The launcher: reads the date (a bad one is reported first), checks the path slots,
  // then runs the pipeline.
  void processing_create_docs();

 private:
  OperationRunner* runner_;
  PathChooser* data_;
  PathChooser* templates_;
  PathChooser* results_;
  QLineEdit* date_;
  QPushButton* action_;
};

}  // namespace zorvik::app
