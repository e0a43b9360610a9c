// The list-processing tab, driven offscreen (main() is in app_test.cpp).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/list_tab.h"
#include "app/operation_runner.h"
#include "base/fs.h"
#include "listproc/report_writers.h"
#include "tables/read_sheet.h"

namespace zorvik::app {
namespace {

// Records each box instead of showing it, so a test can compare kind, title and text.
struct ListTabPresenter : MessagePresenter {
  void show(QWidget*, MessageKind kind, const QString& title, const QString& text) override {
    shown.push_back({kind, title.toStdString(), text.toStdString()});
  }
  std::vector<ReportedMessage> shown;
};

// The title of both the tab's missing-path box and the runner's boxes.
const std::string kTitle = "Зорвик Создание документов ДПО,ПО";

// With no paths, and then with only the file chosen, the tab shows the same both-paths box once
// per click.
TEST(ListTabTest, AskForBothPathsBeforeRunning) {
  ListTabPresenter presenter;
  QWidget window;
  OperationRunner runner(&window, &presenter);
  ListTab tab(&runner);
  EXPECT_EQ(tab.run_button()->text(), "3) Выполнить обработку");
  EXPECT_EQ(tab.file_chooser()->button()->text(), "1) Выберите файл");
  EXPECT_FALSE(tab.column_duplicates()->isChecked());

  const ReportedMessage ask{MessageKind::Error, kTitle,
                            "Выберите файл с данными и папку куда будет генерироваться файл"};
  tab.run_button()->click();
  // A file alone still fails the check, because the folder slot has no path yet.
  tab.file_chooser()->set_path("/нет/такого.xlsx");
  tab.run_button()->click();
  EXPECT_EQ(presenter.shown, (std::vector<ReportedMessage>{ask, ask}));

  // A cancelled dialog is no longer "never chosen": the operation reports it.
  tab.folder_chooser()->set_path("");
  presenter.shown.clear();
  // An empty folder path counts as chosen, so the run starts and shows its own box, which differs
  // from the both-paths text.
  tab.run_button()->click();
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_NE(presenter.shown[0].text, ask.text);
}

// Two rows whose names differ only in letter case are written to a one-sheet workbook, and the run
// writes into a separate folder.
TEST(ListTabTest, RunsWithTheTickedOptionsAndTheTypedColumns) {
  QTemporaryDir dir;
  const fs::path folder = path_from_utf8(dir.path().toStdString());
  DataTable list({"ФИО", "Город"});
  list.add_row(0, {"иванов иван", "Тверь"});
  list.add_row(1, {"Иванов Иван", "Тверь"});
  listproc::write_plain_workbook(folder / path_from_utf8("Список.xlsx"), {{"Лист", &list, nullptr}})
      .commit();
  // The result folder must exist before the run.
  fs::create_directory(folder / "out");

  ListTabPresenter presenter;
  QWidget window;
  OperationRunner runner(&window, &presenter);
  ListTab tab(&runner);
  tab.file_chooser()->set_path(dir.path() + "/Список.xlsx");
  tab.folder_chooser()->set_path(dir.path() + "/out");
  tab.many_duplicates()->setChecked(true);
  // The spaces after the comma are accepted; the columns keep the typed order 2, then 1.
  tab.columns_entry()->setText("2, 1");
  tab.run_button()->click();
  ASSERT_EQ(
      presenter.shown,
      (std::vector<ReportedMessage>{{MessageKind::Info, kTitle, "Данные успешно обработаны"}}));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder / "out"))
    names.push_back(path_to_utf8(entry.path().filename()));
  EXPECT_EQ(names.size(), 4u);  // counts, several columns, processed list, errors
  bool many = false;
  for (const std::string& name : names) {
    // Only the several-columns file is inspected: it has one sheet per typed column, named in
    // entry order.
    if (!name.starts_with("Дубли по нескольким колонкам")) continue;
    many = true;
    EXPECT_EQ(list_sheet_names(folder / "out" / path_from_utf8(name)),
              (std::vector<std::string>{"2", "1"}));
  }
  EXPECT_TRUE(many);

  // The entry is read only with its option ticked.
  presenter.shown.clear();
  tab.many_duplicates()->setChecked(false);
  // Text with no numbers is ignored while its option is unticked, so the run succeeds.
  tab.columns_entry()->setText("нет чисел");
  tab.run_button()->click();
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].kind, MessageKind::Info);
  tab.many_duplicates()->setChecked(true);
  presenter.shown.clear();
  // Once ticked, the same text makes the operation report an error instead of running.
  tab.run_button()->click();
  EXPECT_EQ(presenter.shown,
            (std::vector<ReportedMessage>{
                {MessageKind::Error, kTitle, "Введите числа через запятую. Например 3,8,25,1"}}));
}

}  // namespace
}  // namespace zorvik::app
