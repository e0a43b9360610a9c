/*
 * The second tab: three path choosers inside a "Подготовка" frame and an action button, with no
 * date entry. The button's slot requires all three paths to be set, reports a missing one as an
 * error under its own title, and otherwise hands the legal-entity pipeline to OperationRunner::run
 * as a closure over std::string copies.
 */
#include "app/legal_tab.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/operation_runner.h"
#include "course/create_documents.h"
#include "legal/create_doc_legal_person.h"

namespace zorvik::app {
namespace {

// Takes an explicit length, so the view does not have to be null-terminated.
QString text_of(std::string_view text) {
  return QString::fromUtf8(text.data(), text.size());
}

}  // namespace

LegalTab::LegalTab(OperationRunner* runner, QWidget* parent)
    : TabPage("Квелтор\nСоздание сопроводительной документации к программам ДПО и ПО для юрлиц\n",
              parent),
      runner_(runner) {
  QGroupBox* preparation = add_frame("Подготовка");
  auto* prep = static_cast<QVBoxLayout*>(preparation->layout());
  data_ = new PathChooser("1) Выберите файл", PathChooser::Kind::Workbook, this);
  templates_ = new PathChooser("2) Выберите папку с шаблонами", PathChooser::Kind::Folder, this);
  results_ = new PathChooser("3) Выберите конечную папку", PathChooser::Kind::Folder, this);
  for (auto* chooser : {data_, templates_, results_}) prep->addWidget(chooser, 0, Qt::AlignHCenter);

  action_ = add_action_button("4) Создать документы", 14);
  connect(action_, &QPushButton::clicked, this, &LegalTab::processing_create_docs_legal_person);
}

void LegalTab::processing_create_docs_legal_person() {
  // This tab checks no date, only whether the paths are set. An empty chosen path counts as set.
  if (!data_->path() || !templates_->path() || !results_->path()) {
    runner_->show_message(MessageKind::Error, text_of(kLegalLauncherTitle),
                          text_of(kChoosePathsMessage));
    return;
  }
  // Copies are captured by value, so the running pipeline does not read the widgets.
  std::string workbook = data_->path()->toStdString();
  std::string templates = templates_->path()->toStdString();
  std::string results = results_->path()->toStdString();
  runner_->run(
      "Создание документов",
      [=](Reporter& reporter) { create_docs_legal_person(workbook, templates, results, reporter); },
      *results_->path());
}

}  // namespace zorvik::app
