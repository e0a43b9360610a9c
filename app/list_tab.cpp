/*
 * Builds the list-processing tab and launches the list operation from it. One framed group holds
 * two path slots, three option check buttons, a hint and an entry of column numbers, with the
 * action button wired to process. process reads every widget at the moment of the click, turns
 * each tick into "Yes" or "No", and copies all values into strings. It then hands them to the
 * runner, which calls listproc::prepare_list on its worker with the chosen folder as the result
 * folder. A slot with no path at all gets an error box instead, and nothing runs.
 */
#include "app/list_tab.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/operation_runner.h"
#include "listproc/prepare_data.h"

namespace zorvik::app {

namespace {

// Passed to TabPage as the tab's description text.
const char* const kDescription =
    "Очистка от лишних пробелов и символов; поиск пропущенных значений\n в колонках с "
    "персональными данными,(ФИО,паспортные данные,\nтелефон,e-mail,дата рождения,ИНН)\n "
    "преобразование СНИЛС в формат ХХХ-ХХХ-ХХХ ХХ.\nСоздание списка дубликатов по каждой "
    "колонке.\nСоздание списка дубликатов по нескольким колонкам.\nПоиск со смешанным "
    "написанием русских и английских букв.\nПРИМЕЧАНИЯ\nДанные обрабатываются С ПЕРВОГО ЛИСТА "
    "В ФАЙЛЕ !!!\nЗаголовок таблицы должен занимать только первую строку!\nДля корректной "
    "работы программы уберите из таблицы\nобъединенные ячейки";

// Shown above the column entry, wrapped by make_wrapped_label at a width of 80.
const char* const kColumnsHint =
    "Введите через запятую порядковые номера колонок по которым нужно искать дубликаты.\n"
    "Например: 4,15,8. Порядковые номера начинаются с 1. Введенные числа не должны превышать "
    "количество колонок в таблице.\nСортировка дубликатов производится по колонке чей "
    "порядковый номер указан первым.";

// The holder widget's margins put space around the check; a margin of 0 keeps the several-columns
// check close to the hint below it. Holder and check belong to their Qt parents.
QCheckBox* add_check(QVBoxLayout* layout, const QString& text, int margin, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* holder_layout = new QVBoxLayout(holder);
  holder_layout->setContentsMargins(margin, margin, margin, margin);
  auto* check = new QCheckBox(text, holder);
  holder_layout->addWidget(check);
  layout->addWidget(holder, 0, Qt::AlignHCenter);
  return check;
}

// The operation takes its options as the strings "Yes" and "No".
std::string yes_no(const QCheckBox* check) {
  return check->isChecked() ? "Yes" : "No";
}

}  // namespace

ListTab::ListTab(OperationRunner* runner, QWidget* parent)
    : TabPage(kDescription, parent), runner_(runner) {
  QGroupBox* frame = add_frame("Подготовка");
  frame->setContentsMargins(10, 10, 10, 10);
  // The cast relies on add_frame giving the frame a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(frame->layout());

  file_ = new PathChooser("1) Выберите файл", PathChooser::Kind::Workbook, frame);
  layout->addWidget(file_, 0, Qt::AlignHCenter);
  folder_ = new PathChooser("2) Выберите конечную папку", PathChooser::Kind::Folder, frame);
  layout->addWidget(folder_, 0, Qt::AlignHCenter);

  column_duplicates_ =
      add_check(layout, "Проверить каждую колонку таблицы на дубликаты", 10, frame);
  mixed_alphabets_ = add_check(
      layout, "Проверить каждую ячейку таблицы на смешение русских и английских букв", 10, frame);
  many_duplicates_ =
      add_check(layout, "Поставьте галочку, если вам нужно искать дубликаты по нескольким колонкам",
                0, frame);

  layout->addWidget(make_wrapped_label(kColumnsHint, 80, frame), 0, Qt::AlignHCenter);

  columns_entry_ = new QLineEdit(frame);
  // Fixed at 30 average characters of the entry's own font.
  columns_entry_->setFixedWidth(QFontMetrics(columns_entry_->font()).averageCharWidth() * 30);
  columns_entry_->setTextMargins(0, 5, 0, 5);
  layout->addWidget(columns_entry_, 0, Qt::AlignHCenter);

  run_button_ = add_action_button("3) Выполнить обработку", 20);
  connect(run_button_, &QPushButton::clicked, this, &ListTab::process);
}

void ListTab::process() {
  // Only an absent path is rejected here; an empty path from a cancelled dialog passes, and the
  // operation reports it itself.
  if (!file_->path() || !folder_->path()) {
    runner_->show_message(MessageKind::Error, "Зорвик Создание документов ДПО,ПО",
                          "Выберите файл с данными и папку куда будет генерироваться файл");
    return;
  }
  // Every value is copied into a std::string before the run, so the lambda captures only copies
  // and the worker thread never reads a widget.
  const std::string file = file_->path()->toStdString();
  const std::string folder = folder_->path()->toStdString();
  const std::string dupl = yes_no(column_duplicates_);
  const std::string mix = yes_no(mixed_alphabets_);
  const std::string many = yes_no(many_duplicates_);
  const std::string columns = columns_entry_->text().toStdString();
  // The third argument is the result folder, so the runner's final Info box can offer to open it.
  runner_->run(
      "Обработка списка",
      [=](Reporter& reporter) {
        // The column text is passed even when its check is unticked; the tests show it is read
        // only when many is "Yes".
        listproc::prepare_list(file, folder, dupl, mix, many, columns, reporter);
      },
      *folder_->path());
}

}  // namespace zorvik::app
