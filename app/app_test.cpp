// Widget tests of the window, on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "app/about_tab.h"
#include "app/entry_menu.h"
#include "app/main_window.h"
#include "app/operation_runner.h"
#include "app/resources.h"
#include "app/window_geometry.h"
#include "base/error.h"

namespace zorvik::app {
namespace {

// Records each message in order instead of opening a box, so tests can compare kind, title and
// text.
struct RecordingPresenter : MessagePresenter {
  void show(QWidget*, MessageKind kind, const QString& title, const QString& text) override {
    shown.push_back({kind, title.toStdString(), text.toStdString()});
  }
  std::vector<ReportedMessage> shown;
};

// Each screen size is compared against a whole expected WindowGeometry with ==. The size is
// streamed into the failure message so a failing case can be named.
TEST(WindowGeometryTest, WidthFractionShrinksOnWiderScreens) {
  struct Case {
    int screen_width, screen_height;
    WindowGeometry expected;
  };
  const Case cases[] = {
      {1920, 1080, {787, 864, 566, 108}},
      {800, 600, {800, 540, 0, 30}},
      {3840, 2160, {768, 1728, 1536, 216}},
      {2560, 1440, {793, 1152, 883, 144}},
      {1600, 900, {800, 840, 400, 30}},
      {1280, 1024, {793, 840, 243, 92}},
      {1024, 768, {788, 708, 118, 30}},
      {1366, 768, {846, 708, 260, 30}},
      {1023, 768, {1023, 708, 0, 30}},
      // 1366×768 less a panel of 40 pixels: the window and its title bar fit above it.
      {1366, 728, {846, 668, 260, 30}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_geometry(c.screen_width, c.screen_height), c.expected)
        << c.screen_width << "x" << c.screen_height;
  }
}

// The test runs in a temporary working directory containing resources/License.txt. It checks that
// the path resolves against the working directory, that the contents are read back, and that a
// missing file yields a text starting "Не удалось открыть файл" rather than a failure.
TEST(ResourcesTest, DevelopmentRunReadsResourcesFromWorkingDirectory) {
  QTemporaryDir dir;
  QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  QDir(dir.path()).mkdir("resources");
  QFile file(dir.path() + "/resources/License.txt");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Лицензия: текст\n");
  file.close();
  EXPECT_EQ(resource_path("License.txt"),
            QDir(dir.path()).absoluteFilePath("resources/License.txt"));
  EXPECT_EQ(read_resource_text("License.txt"), QString("Лицензия: текст\n"));
  EXPECT_TRUE(read_resource_text("Нет такого.txt").startsWith("Не удалось открыть файл"));
  // The previous directory is restored before `dir` is destroyed, so later tests do not run inside
  // a removed folder.
  QDir::setCurrent(previous);
}

// Each test runs with the source tree as its working directory, so the resources are found as in a
// development run. TearDown puts the old directory back.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = QDir::currentPath();
    // The repository's own resources, as in a development run.
    QDir::setCurrent(ZORVIK_SOURCE_DIR);
  }
  void TearDown() override { QDir::setCurrent(previous_); }
  QString previous_;
};

// Tab captions contain embedded newlines and must match exactly and in order.
TEST_F(MainWindowTest, HasTitleAndFiveTabsInOrder) {
  RecordingPresenter presenter;
  MainWindow window(&presenter);
  EXPECT_EQ(window.windowTitle(), "Зорвик Создание документов ДПО,ПО ver 2.6");
  const QStringList captions = {"Создание документов\nДПО и ПО",
                                "Создание документов\nДПО и ПО для юрлиц",
                                "Создание\nпрочих документов", "Обработка\nсписка", "О ПРОГРАММЕ"};
  ASSERT_EQ(window.tabs()->count(), captions.size());
  for (int i = 0; i < captions.size(); ++i) EXPECT_EQ(window.tabs()->tabText(i), captions[i]);
  EXPECT_EQ(window.scroll_area()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// The test checks three things: the links text names the samples folder; two clicks open two
// visible viewers with the same licence text; and a viewer opened directly is parented to the
// window and centred on it within 20 px (Manhattan distance).
TEST_F(MainWindowTest, AboutTabShowsLinksAndOpensOneViewerPerPress) {
  RecordingPresenter presenter;
  MainWindow window(&presenter);
  AboutTab* about = window.about_tab();
  EXPECT_TRUE(about->links_area()->toPlainText().contains("https://"));
  // The samples are named where they are: here, the source tree's folder, which exists.
  EXPECT_TRUE(about->links_area()->toPlainText().contains(QDir::toNativeSeparators(samples_dir())));
  EXPECT_TRUE(QFileInfo(samples_dir() + "/merge/Список.xlsx").isFile())
      << samples_dir().toStdString();

  const QStringList lines = about_text().split('\n');
  ASSERT_EQ(lines.size(), 21);
  EXPECT_EQ(lines[0], "Зорвик - Программа для создания сопроводительной документации ДПО и ПО.");
  EXPECT_EQ(lines[1], QString(30, ' ') + "Версия 2.6");
  EXPECT_EQ(lines[4], QString(30, ' ') + "Используемая лицензия BSD-2-Clause");
  EXPECT_EQ(lines[17], QString(30, ' ') + "Чтобы скопировать ссылку или текст переключитесь на ");

  auto* license_button = about->findChild<QPushButton*>("Лицензия");
  ASSERT_NE(license_button, nullptr);
  license_button->click();
  license_button->click();
  QList<QWidget*> viewers;
  // Viewers are parented to the main window but are still top-level windows, so they appear in
  // topLevelWidgets(). They are matched by title and visibility.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Лицензия" && w->isVisible()) viewers.push_back(w);
  ASSERT_EQ(viewers.size(), 2);
  QString first = viewers[0]->findChild<QPlainTextEdit*>()->toPlainText();
  EXPECT_TRUE(first.contains("BSD 2-Clause License"));
  EXPECT_EQ(first, viewers[1]->findChild<QPlainTextEdit*>()->toPlainText());

  // The window is moved and shown first so that its frame geometry is real when the centring is
  // checked.
  window.move(200, 100);
  window.show();
  QWidget* libraries = about->open_libraries();
  EXPECT_EQ(libraries->windowTitle(), "Дополнительные библиотеки C++");
  EXPECT_EQ(libraries->parentWidget(), &window);
  // Over the main window, not at the screen's corner.
  EXPECT_LT(
      (libraries->frameGeometry().center() - window.frameGeometry().center()).manhattanLength(),
      20);
}

// Events are processed after showing the window and again after switching to tab 4, so the layout
// has been applied before the scroll bar's range is read. A 200 px height must leave something to
// scroll.
TEST_F(MainWindowTest, ScrollbarReachesTheBottomOfASmallWindow) {
  RecordingPresenter presenter;
  MainWindow window(&presenter);
  window.resize(700, 200);
  window.show();
  QApplication::processEvents();
  window.tabs()->setCurrentIndex(4);
  QApplication::processEvents();
  QScrollBar* bar = window.scroll_area()->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  EXPECT_EQ(bar->value(), bar->maximum());
}

// Calling menu_for on `second` after `first` redirects the menu. Action 2 (paste) must then reach
// only `second`, and action 4 (index 3 is the separator) selects its text.
TEST(EntryMenuTest, PasteGoesToTheFieldRightClickedLast) {
  EntryMenu menu;
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* first = new QLineEdit(&form);
  auto* second = new QLineEdit(&form);
  layout->addWidget(first);
  layout->addWidget(second);

  QStringList entries;
  for (QAction* action : menu.menu()->actions())
    entries << (action->isSeparator() ? QString("-") : action->text());
  EXPECT_EQ(entries, QStringList({"Вырезать", "Копировать", "Вставить", "-", "Выбрать все"}));

  QApplication::clipboard()->setText("Иванов Иван");
  menu.menu_for(first);
  menu.menu_for(second);
  menu.menu()->actions()[2]->trigger();
  EXPECT_EQ(second->text(), "Иванов Иван");
  EXPECT_EQ(first->text(), "");

  menu.menu()->actions()[4]->trigger();
  EXPECT_EQ(second->selectedText(), "Иванов Иван");
}

// The filter is installed on qApp, as in the program, and removed at the end so other tests are
// unaffected. Selection comes from a 50 ms timer, so qWaitFor polls for up to 1000 ms.
TEST(EntryMenuTest, CtrlASelectsTheWholeTextLater) {
  EntryMenu menu;
  qApp->installEventFilter(&menu);
  QLineEdit field;
  field.setText("Петров Пётр Петрович");
  field.show();
  field.setCursorPosition(3);
  QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return field.selectedText() == field.text(); }, 1000));
  qApp->removeEventFilter(&menu);
}

// Progress calls produce no boxes; the two messages must appear in the order they were sent. A
// thrown Error becomes a single Error message containing its text, and the runner is no longer
// running afterwards.
TEST(OperationRunnerTest, ShowsBoxesInOrderAndSurvivesAFailure) {
  RecordingPresenter presenter;
  QWidget window;
  OperationRunner runner(&window, &presenter);
  runner.run("Проверка", [](Reporter& reporter) {
    for (size_t i = 1; i <= 3; ++i) reporter.progress("документ", i, 3);
    reporter.message(MessageKind::Warning, "Заголовок", "Первое");
    reporter.message(MessageKind::Info, "Заголовок", "Второе");
  });
  ASSERT_EQ(presenter.shown.size(), 2u);
  EXPECT_EQ(presenter.shown[0], (ReportedMessage{MessageKind::Warning, "Заголовок", "Первое"}));
  EXPECT_EQ(presenter.shown[1], (ReportedMessage{MessageKind::Info, "Заголовок", "Второе"}));

  presenter.shown.clear();
  runner.run("Сбой", [](Reporter&) { throw Error("Broken", "что-то сломалось"); });
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].kind, MessageKind::Error);
  EXPECT_NE(presenter.shown[0].text.find("что-то сломалось"), std::string::npos);
  EXPECT_FALSE(runner.running());
}

}  // namespace
}  // namespace zorvik::app

// The offscreen platform and XDG_CONFIG_HOME must be set before QApplication is constructed, since
// the platform is chosen during construction. QApplication also takes its own arguments out of
// argv before gtest reads it.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Whatever Qt would store for the user lands here, where the tests can see it.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
