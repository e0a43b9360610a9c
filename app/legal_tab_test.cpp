// The second tab, driven offscreen (main() is in app_test.cpp).
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>

#include "app/legal_tab.h"
#include "app/operation_runner.h"
#include "base/fs.h"

namespace zorvik::app {
namespace {

// Records each message instead of showing it, so the test can compare the sequence of boxes.
struct LegalTabPresenter : MessagePresenter {
  void show(QWidget*, MessageKind kind, const QString& title, const QString& text) override {
    shown.push_back({kind, title.toStdString(), text.toStdString()});
  }
  std::vector<ReportedMessage> shown;
};

// The test first checks the captions, then that every path is required, then runs the sample kit
// end to end.
TEST(LegalTabTest, AsksForEveryPathThenRunsTheSampleCourse) {
  LegalTabPresenter presenter;
  QWidget window;
  OperationRunner runner(&window, &presenter);
  LegalTab tab(&runner);
  EXPECT_EQ(tab.action_button()->text(), "4) Создать документы");
  EXPECT_EQ(tab.template_chooser()->button()->text(), "2) Выберите папку с шаблонами");

  // Its own title, without the product name.
  const ReportedMessage ask{MessageKind::Error, "Создание документов ДПО,ПО",
                            "Выберите файл с данными и папку куда будет генерироваться файл"};
  // The first click has no paths set, and the second still lacks the result folder, so both must
  // give the same error.
  tab.action_button()->click();
  tab.data_chooser()->set_path("/нет/такого.xlsx");
  tab.template_chooser()->set_path("/нет");
  tab.action_button()->click();
  EXPECT_EQ(presenter.shown, (std::vector<ReportedMessage>{ask, ask}));

  // The kit's location comes from ZORVIK_SAMPLES_DIR at build time, and the output goes to a
  // temporary folder.
  fs::path kit = path_from_utf8(ZORVIK_SAMPLES_DIR) / path_from_utf8("course");
  ASSERT_TRUE(fs::exists(kit)) << "sample kit missing: " << path_to_utf8(kit);
  QTemporaryDir dir;
  tab.data_chooser()->set_path(QString::fromStdString(
      path_to_utf8(kit / path_from_utf8("Курс повышения квалификации.xlsx"))));
  tab.template_chooser()->set_path(
      QString::fromStdString(path_to_utf8(kit / path_from_utf8("templates"))));
  tab.result_chooser()->set_path(dir.path());
  presenter.shown.clear();
  tab.action_button()->click();
  // Only the last message is checked, since other messages may come before the final Info box. The
  // run must also leave the workbook for checking the declension of the customers' names in the
  // result folder.
  ASSERT_FALSE(presenter.shown.empty());
  EXPECT_EQ(presenter.shown.back(),
            (ReportedMessage{MessageKind::Info, "Зорвик Создание документов ДПО,ПО",
                             "Создание документов успешно завершено !"}));
  EXPECT_TRUE(fs::exists(path_from_utf8(dir.path().toStdString()) /
                         path_from_utf8("Проверка правильности склонения ФИО заказчиков.xlsx")));
}

}  // namespace
}  // namespace zorvik::app
