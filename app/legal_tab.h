// The second tab, "Создание документов\nДПО и ПО для юрлиц": the course workbook, the
// template folder and the result folder, in path slots of its own; the action button
// runs the course pipeline for legal entities.
#pragma once

#include "app/tab_page.h"

class QPushButton;

namespace zorvik::app {

class OperationRunner;

class LegalTab : public TabPage {
  Q_OBJECT
 public:
  // `runner` runs the operation and shows its boxes; it must outlive the tab.
  explicit LegalTab(OperationRunner* runner, QWidget* parent = nullptr);

  PathChooser* data_chooser() const { return data_; }
  PathChooser* template_chooser() const { return templates_; }
  PathChooser* result_chooser() const { return results_; }
  QPushButton* action_button() const { return action_; }

  // The launcher: checks the path slots, then runs the pipeline.
  void processing_create_docs_legal_person();

 private:
  OperationRunner* runner_;
  PathChooser* data_;
  PathChooser* templates_;
  PathChooser* results_;
  QPushButton* action_;
};

}  // namespace zorvik::app
