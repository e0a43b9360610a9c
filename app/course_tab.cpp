/*
 * The first tab: three path choosers and an optional date entry inside a "Подготовка" frame, with
 * an action button below. The button's slot first checks the date, then that all three paths are
 * set, and reports any problem through the runner as an error box. It then hands the course
 * pipeline to OperationRunner::run as a closure over plain std::string copies of the paths.
 */
#include "app/course_tab.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/merge_tab.h"
#include "app/operation_runner.h"
#include "course/create_documents.h"
#include "course/generate_docs.h"

namespace zorvik::app {
namespace {

// Takes an explicit length, so the view does not have to be null-terminated.
QString text_of(std::string_view text) {
  return QString::fromUtf8(text.data(), text.size());
}

}  // namespace

CourseTab::CourseTab(OperationRunner* runner, QWidget* parent)
    : TabPage("Квелтор\nСоздание сопроводительной документации к программам ДПО и ПО\n", parent),
      runner_(runner) {
  QGroupBox* preparation = add_frame("Подготовка");
  auto* prep = static_cast<QVBoxLayout*>(preparation->layout());
  data_ = new PathChooser("1) Выберите файл", PathChooser::Kind::Workbook, this);
  templates_ = new PathChooser("2) Выберите папку с шаблонами", PathChooser::Kind::Folder, this);
  results_ = new PathChooser("3) Выберите конечную папку", PathChooser::Kind::Folder, this);
  for (auto* chooser : {data_, templates_, results_}) prep->addWidget(chooser, 0, Qt::AlignHCenter);
  auto* date_label = make_wrapped_label(
      "4) НЕОБЯЗАТЕЛЬНАЯ ОПЦИЯ\nВведите дату на которую будет считаться текущий возраст "
      "обучающихся в формате: ДД.ММ.ГГГГ например 25.12.2024\nЕсли вы ничего не введете, то "
      "текущий возраст обучающихся будет считаться на момент запуска программы.\nЭто нужно в "
      "случае если у вас есть разные шаблоны для совершеннолетних и несовершеннолетних.",
      80, this);
  prep->addWidget(date_label, 0, Qt::AlignHCenter);
  date_ = make_entry(this);
  prep->addWidget(date_, 0, Qt::AlignHCenter);

  action_ = add_action_button("5) Создать документы", 14);
  connect(action_, &QPushButton::clicked, this, &CourseTab::processing_create_docs);
}

// The date is checked before the paths, so a bad date is reported even when no path has been
// chosen. The tests show that an empty entry, or text around a valid date, passes, while
// "31.02.2024" or "25.12.24" does not.
void CourseTab::processing_create_docs() {
  const QString title = text_of(kCourseTitle);
  std::optional<Date> date = read_chosen_date(date_->text().toStdString(), local_today());
  if (!date) {
    runner_->show_message(MessageKind::Error, title, text_of(kDateEntryMessage));
    return;
  }
  // path() is an optional. According to the tests, a chosen empty string still counts as set, and
  // the operation itself rejects it later.
  if (!data_->path() || !templates_->path() || !results_->path()) {
    runner_->show_message(MessageKind::Error, title, text_of(kChoosePathsMessage));
    return;
  }
  // The paths and the date are copied into values that the closure captures by value, so the
  // pipeline does not read the widgets while it runs.
  std::string workbook = data_->path()->toStdString();
  std::string templates = templates_->path()->toStdString();
  std::string results = results_->path()->toStdString();
  Date chosen = *date;
  runner_->run(
      "Создание документов",
      [=](Reporter& reporter) { create_docs(workbook, templates, results, chosen, reporter); },
      *results_->path());
}

}  // namespace zorvik::app
