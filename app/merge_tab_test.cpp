// The mail merge tab driven offscreen: path slots, entries, check buttons, the button.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/merge_tab.h"
#include "app/operation_runner.h"
#include "app/path_label.h"
#include "base/fs.h"
#include "office/docx/docx_test_support.h"
#include "office/xlsx/xlsx_writer.h"

namespace zorvik::app {
namespace {

// Records the boxes instead of showing them, so the test can read each title and text.
struct Boxes : MessagePresenter {
  void show(QWidget*, MessageKind kind, const QString& title, const QString& text) override {
    shown.push_back({kind, title.toStdString(), text.toStdString()});
  }
  std::vector<ReportedMessage> shown;
};

// Converts a filesystem path to a QString through UTF-8, which keeps Cyrillic file names intact.
QString q(const fs::path& path) {
  return QString::fromStdString(path_to_utf8(path));
}

TEST(MergeTabTest, LauncherChecksPathSlotsThenRunsTheMerge) {
  Boxes boxes;
  QWidget window;
  OperationRunner runner(&window, &boxes);
  MergeTab tab(&runner);

  // Nothing chosen yet, then a cancelled dialog: the launcher's own message.
  tab.action_button()->click();
  // An empty path from a cancelled dialog is treated as missing, so the launcher shows its own box
  // again.
  tab.template_chooser()->set_path("");
  tab.action_button()->click();
  ASSERT_EQ(boxes.shown.size(), 2u);
  for (const auto& box : boxes.shown) {
    EXPECT_EQ(box.title, "Создание документов ДПО,ПО");
    EXPECT_EQ(box.text, "Выберите шаблон,файл с данными и папку куда будут генерироваться файлы");
  }

  TempDir dir;
  docx::testing::DocSpec spec;
  // The template's one paragraph uses the ФИО column as its placeholder.
  spec.body = "<w:p><w:r><w:t>Справка для {{ФИО}}</w:t></w:r></w:p>";
  docx::testing::write_docx(dir.path() / path_from_utf8("Справка.docx"), spec);
  xlsx::WorkbookWriter book;
  auto& sheet = book.add_sheet("Лист1");
  sheet.write_row(0, {"ФИО", "Группа"});
  sheet.write_row(1, {"Иванов", "ИС-21"});
  sheet.write_row(2, {"Петров", "ИС-22"});
  book.save(dir.path() / path_from_utf8("Данные.xlsx"));

  tab.template_chooser()->set_path(q(dir.path() / path_from_utf8("Справка.docx")));
  tab.data_chooser()->set_path(q(dir.path() / path_from_utf8("Данные.xlsx")));
  tab.folder_chooser()->set_path(q(dir.path()));
  EXPECT_EQ(tab.folder_chooser()->path_label()->text(), q(dir.path()));
  tab.name_column_entry()->setText("ФИО");
  tab.type_entry()->setText("Справка");
  // With folder structure ticked and column 2 typed, each file goes into a subfolder named by that
  // row's Группа value.
  tab.structure_check()->setChecked(true);
  tab.folder_numbers_entry()->setText("2");

  // The form reflects the widgets at this moment: structure ticked, combine left unticked.
  merge::OtherDocsForm form = tab.form();
  EXPECT_EQ(form.mode_structure_folder, "Yes");
  EXPECT_EQ(form.mode_combine, "No");

  boxes.shown.clear();
  tab.action_button()->click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  // Success is the single box of the run.
  EXPECT_EQ(boxes.shown[0].text, "Создание документов завершено!");
  EXPECT_TRUE(fs::exists(dir.path() / path_from_utf8("ИС-21/Справка Иванов.docx")));
  EXPECT_TRUE(fs::exists(dir.path() / path_from_utf8("ИС-22/Справка Петров.docx")));
}

}  // namespace
}  // namespace zorvik::app
