/*
 * Builds the mail merge tab and launches the merge from it. A preparation frame holds three path
 * slots and two entries; an options frame holds five check buttons and two more entries, with the
 * action button below both. form() collects every widget's current value into
 * merge::OtherDocsForm, turning ticks into "Yes" or "No" and unset paths into empty strings.
 * generate_docs_other first requires non-empty template, data and folder paths. It then passes a
 * copy of the form to the runner, which calls generate_docs_from_template on its worker thread.
 * The chosen folder serves as the result folder.
 */
#include "app/merge_tab.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/operation_runner.h"
#include "office/pdf/converter_choice.h"
#include "run/error_log.h"

namespace zorvik::app {

// The operation takes every option as "Yes" or "No".
QString check_value(const QCheckBox* box) {
  return box->isChecked() ? "Yes" : "No";
}

// When the converter is available, the text names it; otherwise the advice of
// missing_converter_advice is appended, so the label tells the user what to install.
QString pdf_option_text(const pdf::PdfConverter& converter) {
  QString text = "Поставьте галочку, если вам нужно чтобы создавались ТОЛЬКО pdf файлы.\n";
  if (converter.available())
    return text + "PDF создаётся с помощью " + QString::fromStdString(converter.name()) + ".";
  return text + QString::fromStdString(pdf::missing_converter_advice());
}

QLineEdit* make_entry(QWidget* parent) {
  auto* entry = new QLineEdit(parent);
  // 30 average characters of the entry's font plus 12 pixels.
  entry->setFixedWidth(QFontMetrics(entry->font()).averageCharWidth() * 30 + 12);
  entry->setTextMargins(0, 5, 0, 5);
  return entry;
}

// A centred label with 10-pixel margins on every side, used for the numbered step captions.
static QLabel* make_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignHCenter);
  label->setContentsMargins(10, 10, 10, 10);
  return label;
}

MergeTab::MergeTab(OperationRunner* runner, QWidget* parent)
    : TabPage(
          "Генерация документов по шаблону\nПРИМЕЧАНИЯ\nДанные обрабатываются С ПЕРВОГО ЛИСТА В "
          "ФАЙЛЕ !!!\nЗаголовок таблицы должен занимать только первую строку!\nДля корректной "
          "работы программы уберите из таблицы\nобъединенные ячейки",
          parent),
      runner_(runner) {
  QGroupBox* preparation = add_frame("Подготовка");
  auto* prep = static_cast<QVBoxLayout*>(preparation->layout());
  // The widgets are created with the tab as parent; adding them to the frame's layout reparents
  // them into the frame.
  template_ = new PathChooser("1) Выберите шаблон документа", PathChooser::Kind::Template, this);
  data_ = new PathChooser("2) Выберите файл с данными", PathChooser::Kind::Workbook, this);
  prep->addWidget(template_, 0, Qt::AlignHCenter);
  prep->addWidget(data_, 0, Qt::AlignHCenter);
  prep->addWidget(make_label("3) Введите название колонки в таблице\n по которой будут создаваться "
                             "имена файлов",
                             this),
                  0, Qt::AlignHCenter);
  name_column_ = make_entry(this);
  prep->addWidget(name_column_, 0, Qt::AlignHCenter);
  prep->addWidget(make_label("4) Введите название создаваемых документов", this), 0,
                  Qt::AlignHCenter);
  type_ = make_entry(this);
  prep->addWidget(type_, 0, Qt::AlignHCenter);
  folder_ = new PathChooser("5) Выберите конечную папку", PathChooser::Kind::Folder, this);
  prep->addWidget(folder_, 0, Qt::AlignHCenter);

  QGroupBox* options = add_frame("Дополнительные опции");
  auto* opt = static_cast<QVBoxLayout*>(options->layout());
  opt->setContentsMargins(10, 10, 10, 10);
  structure_ = new QCheckBox(
      "Поставьте галочку, если вам нужно чтобы файлы были сохранены по дополнительным папкам",
      this);
  opt->addWidget(structure_, 0, Qt::AlignHCenter);
  auto* numbers_label = new QLabel(
      "Введите через запятую не более 3 порядковых номеров колонок по которым будет "
      "создаваться структура папок.\nНапример: 4,15,8",
      this);
  numbers_label->setAlignment(Qt::AlignHCenter);
  opt->addWidget(numbers_label, 0, Qt::AlignHCenter);
  folder_numbers_ = make_entry(this);
  opt->addWidget(folder_numbers_, 0, Qt::AlignHCenter);
  // The converter is queried only here, so the label describes the system as it was when the tab
  // was built.
  full_ = new QCheckBox(pdf_option_text(*pdf::make_pdf_converter()), this);
  opt->addWidget(full_, 0, Qt::AlignHCenter);
  combine_ = new QCheckBox(
      "Поставьте галочку, если вам нужно чтобы все файлы были объединены в один", this);
  opt->addWidget(combine_, 0, Qt::AlignHCenter);
  pdf_ = new QCheckBox(
      "Поставьте галочку, если вам нужно чтобы \nдополнительно создавались pdf версии документов",
      this);
  opt->addWidget(pdf_, 0, Qt::AlignHCenter);
  group_ = new QCheckBox(
      "Поставьте галочку, если вам нужно создать один документ\nдля конкретного значения "
      "(например для определенного ФИО)",
      this);
  // Margins of 10 set this check apart from the value label below it.
  group_->setContentsMargins(10, 10, 10, 10);
  opt->addWidget(group_, 0, Qt::AlignHCenter);
  auto* value_label = new QLabel(
      "Введите значение из колонки\nуказанной на шаге 3 для которого нужно создать один "
      "документ,\nнапример конкретное ФИО",
      this);
  value_label->setAlignment(Qt::AlignHCenter);
  opt->addWidget(value_label, 0, Qt::AlignHCenter);
  value_ = make_entry(this);
  opt->addWidget(value_, 0, Qt::AlignHCenter);

  action_ = add_action_button("6) Создать документ(ы)", 20);
  connect(action_, &QPushButton::clicked, this, &MergeTab::generate_docs_other);
}

merge::OtherDocsForm MergeTab::form() const {
  merge::OtherDocsForm form;
  // An unset path becomes an empty string, so form() can be called at any time, even before any
  // dialog has been used.
  form.name_file_template_doc = template_->path().value_or(QString()).toStdString();
  form.name_file_data_doc = data_->path().value_or(QString()).toStdString();
  form.name_column = name_column_->text().toStdString();
  form.name_type_file = type_->text().toStdString();
  form.path_to_end_folder_doc = folder_->path().value_or(QString()).toStdString();
  form.name_value_column = value_->text().toStdString();
  form.mode_pdf = check_value(pdf_).toStdString();
  form.mode_combine = check_value(combine_).toStdString();
  form.mode_group = check_value(group_).toStdString();
  form.mode_structure_folder = check_value(structure_).toStdString();
  form.number_structure_folder = folder_numbers_->text().toStdString();
  form.mode_full = check_value(full_).toStdString();
  return form;
}

void MergeTab::generate_docs_other() {
  // A cancelled dialog leaves an empty path; it is treated like a path never chosen.
  auto missing = [](const PathChooser* chooser) {
    // A path that was never chosen and an empty path are both missing.
    return !chooser->path().has_value() || chooser->path()->isEmpty();
  };
  if (missing(template_) || missing(data_) || missing(folder_)) {
    // The failure is logged without an exception before the box is shown.
    error_log::log_failure(nullptr);
    runner_->show_message(MessageKind::Error, "Создание документов ДПО,ПО",
                          "Выберите шаблон,файл с данными и папку куда будут генерироваться файлы");
    return;
  }
  // The form is read before the run and captured by value, so the worker reads no widget while the
  // window is disabled.
  merge::OtherDocsForm values = form();
  // The folder path is known to be non-empty here, so dereferencing it is covered by the check
  // above.
  runner_->run(
      "Создание документов",
      [values](Reporter& reporter) { merge::generate_docs_from_template(values, reporter); },
      *folder_->path());
}

}  // namespace zorvik::app
