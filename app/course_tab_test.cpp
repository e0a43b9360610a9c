// The first tab, driven offscreen (main() is in app_test.cpp).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/course_tab.h"
#include "app/operation_runner.h"
#include "base/fs.h"

namespace zorvik::app {
namespace {

// Records each message instead of showing it, so a click's outcome can be compared as a list.
struct CourseTabPresenter : MessagePresenter {
  void show(QWidget*, MessageKind kind, const QString& title, const QString& text) override {
    shown.push_back({kind, title.toStdString(), text.toStdString()});
  }
  std::vector<ReportedMessage> shown;
};

// These constants are the exact title and texts expected from the tab. Other code produces them;
// these copies must match.
const std::string kTitle = "Зорвик Создание документов ДПО,ПО";
const std::string kDateMessage =
    "На шаге 4 введено некорректное значение даты на которую нужно считать текущий "
    "возраст.\nВведите дату в формате: ДД.ММ.ГГГГ например 14.06.2024";
const std::string kPathsMessage = "Выберите файл с данными и папку куда будет генерироваться файл";

// Each entry must produce exactly one error. Bad dates give the date message even with no paths
// chosen, while accepted entries fall through to the paths message.
TEST(CourseTabTest, DateIsExaminedBeforeThePathSlots) {
  CourseTabPresenter presenter;
  QWidget window;
  OperationRunner runner(&window, &presenter);
  CourseTab tab(&runner);
  EXPECT_EQ(tab.action_button()->text(), "5) Создать документы");
  EXPECT_EQ(tab.data_chooser()->button()->text(), "1) Выберите файл");
  EXPECT_TRUE(tab.date_entry()->text().isEmpty());

  // The bad entries fail for different reasons: "12.25.2024" has month 25, "31.02.2024" is a day
  // that does not exist, "25.12.24" has a two-digit year, and " " is only a space. The empty entry
  // and "дата 25.12.2024 г." are accepted.
  const std::pair<QString, std::string> entries[] = {
      {"12.25.2024", kDateMessage}, {"31.02.2024", kDateMessage},
      {"25.12.24", kDateMessage},   {" ", kDateMessage},
      {"", kPathsMessage},          {"дата 25.12.2024 г.", kPathsMessage},
  };
  for (const auto& [entry, message] : entries) {
    presenter.shown.clear();
    tab.date_entry()->setText(entry);
    tab.action_button()->click();
    EXPECT_EQ(presenter.shown,
              (std::vector<ReportedMessage>{{MessageKind::Error, kTitle, message}}))
        << entry.toStdString();
  }

  // Cancelled folder choices are passed on: the operation refuses two equal folders.
  tab.date_entry()->clear();
  // Empty strings are set paths, not missing ones, so the click reaches the operation. The
  // operation refuses because the template and result folders are the same.
  tab.data_chooser()->set_path("/нет/такого.xlsx");
  tab.template_chooser()->set_path("");
  tab.result_chooser()->set_path("");
  presenter.shown.clear();
  tab.action_button()->click();
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_NE(presenter.shown[0].text.find("Выбрана одна и та же папка"), std::string::npos);
}

TEST(CourseTabTest, RunsTheSampleCourse) {
  // The sample kit's location comes from ZORVIK_SAMPLES_DIR at build time. The results go into a
  // temporary folder that is removed at the end.
  fs::path kit = path_from_utf8(ZORVIK_SAMPLES_DIR) / path_from_utf8("course");
  ASSERT_TRUE(fs::exists(kit)) << "sample kit missing: " << path_to_utf8(kit);
  QTemporaryDir dir;
  CourseTabPresenter presenter;
  QWidget window;
  OperationRunner runner(&window, &presenter);
  CourseTab tab(&runner);
  tab.data_chooser()->set_path(QString::fromStdString(
      path_to_utf8(kit / path_from_utf8("Курс повышения квалификации.xlsx"))));
  tab.template_chooser()->set_path(
      QString::fromStdString(path_to_utf8(kit / path_from_utf8("templates"))));
  tab.result_chooser()->set_path(dir.path());
  tab.date_entry()->setText("25.12.2024");
  // A full run must produce exactly one Info box, and the result folder must contain
  // "Несовершеннолетние".
  tab.action_button()->click();
  EXPECT_EQ(presenter.shown, (std::vector<ReportedMessage>{{MessageKind::Info, kTitle,
                                                            "Создание документов успешно "
                                                            "завершено !"}}));
  EXPECT_TRUE(
      fs::exists(path_from_utf8(dir.path().toStdString()) / path_from_utf8("Несовершеннолетние")));
}

}  // namespace
}  // namespace zorvik::app
