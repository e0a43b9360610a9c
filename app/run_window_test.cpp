// The window while a run goes on: the progress dialog, cancelling, closing the window,
// and how chosen paths and Qt's own dialogs look to the user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/app_setup.h"
#include "app/main_window.h"
#include "app/operation_runner.h"
#include "app/path_label.h"
#include "app/progress_dialog.h"
#include "app/tab_page.h"
#include "app/window_geometry.h"
#include "base/fs.h"

namespace zorvik::app {
namespace {

// Records each box, folder and question in place of showing them, and answers every question with
// `answer`; show_with_folder passes on to show, so `shown` lists all boxes in the order they came.
struct Presenter : MessagePresenter {
  void show(QWidget*, MessageKind kind, const QString& title, const QString& text) override {
    shown.push_back({kind, title.toStdString(), text.toStdString()});
  }
  void show_with_folder(QWidget* parent, const QString& title, const QString& text,
                        const QString& folder) override {
    folders.push_back(folder);
    show(parent, MessageKind::Info, title, text);
  }
  bool ask(QWidget*, const QString&, const QString& text) override {
    questions.push_back(text);
    return answer;
  }
  std::vector<ReportedMessage> shown;
  QStringList folders;
  QStringList questions;
  bool answer = true;
};

// A long run: `total` documents written whole into `folder`, one every few milliseconds,
// each boundary heard for a cancel.
OperationRunner::Operation slow_documents(const QString& folder, std::size_t total) {
  // The folder and total are captured by value because the operation runs on another thread after
  // this function has returned.
  return [folder = path_from_utf8(folder.toStdString()), total](Reporter& reporter) {
    // Declared outside the try so that the cancelled box can report how many documents were
    // written.
    std::size_t made = 0;
    try {
      for (; made < total; ++made) {
        // The check comes before each document, never inside one, so a stop leaves only whole
        // files; at the check, `made` equals the files on disk.
        reporter.check_cancelled();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        write_file_atomically(folder / ("Справка " + std::to_string(made + 1) + ".docx"),
                              std::string(4096, 'x'));
        // Reported after the write, so the dialog's count never runs ahead of the files written.
        reporter.progress("создано документов:", made + 1, total);
      }
      reporter.message(MessageKind::Info, "Зорвик", "Создание документов завершено!");
    } catch (const Cancelled&) {
      reporter.message(MessageKind::Info, "Зорвик",
                       cancelled_text("Создание документов прервано", "создано", made, total));
    }
  };
}

// Calls `action` once the run's dialog has counted a few documents.
void when_documents_counted(OperationRunner& runner, std::function<void(ProgressDialog&)> action) {
  // Parented to the runner, so the timer goes with it even if no dialog ever counts.
  auto* poll = new QTimer(&runner);
  QObject::connect(poll, &QTimer::timeout, poll, [&runner, poll, action] {
    ProgressDialog* dialog = runner.progress_dialog();
    // That caption appears only after a first progress report, so by then the dialog exists and at
    // least one file is written; the cancel test relies on that for its nonzero count.
    if (dialog == nullptr || !dialog->caption().startsWith("создано документов: ")) return;
    // Stopped before the action runs, so the action fires once even if it spins an event loop of
    // its own.
    poll->stop();
    poll->deleteLater();
    action(*dialog);
  });
  poll->start(10);
}

// Calls `act` on the message box whose text starts with `text`, once it is shown.
void on_box(const QString& text, std::function<void(QMessageBox&)> act) {
  auto* poll = new QTimer;
  // A message box runs its own event loop while open, and timers still fire inside it; polling is
  // how the test reaches a box that blocks the code that opened it.
  QObject::connect(poll, &QTimer::timeout, poll, [poll, text, act] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      // Hidden boxes are skipped, so a box already closed but not yet deleted is not taken for a
      // new one.
      if (box == nullptr || !box->isVisible() || !box->text().startsWith(text)) continue;
      poll->stop();
      poll->deleteLater();
      act(*box);
      return;
    }
  });
  poll->start(10);
}

// Whether a message box whose text starts with `text` is on the screen.
bool box_shown(const QString& text) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box != nullptr && box->isVisible() && box->text().startsWith(text)) return true;
  }
  return false;
}

// Each way of stopping must end the run quickly, leave the window usable again, and show exactly
// one box whose count matches the finished files.
TEST(CancelTest, EveryWayToStopEndsTheRunWithOneBoxAndNoHalfFile) {
  struct Case {
    const char* how;
    std::function<void(ProgressDialog&)> ask_to_stop;
  };
  // Escape reaches ProgressDialog::reject and the frame's close reaches closeEvent; both turn into
  // request_cancel, as the button does, instead of closing the dialog.
  const Case cases[] = {
      {"«Отмена»", [](ProgressDialog& d) { QTest::mouseClick(d.cancel_button(), Qt::LeftButton); }},
      {"Escape", [](ProgressDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"close button", [](ProgressDialog& d) { d.close(); }},
  };
  // Each case builds its own presenter, window and folder, so nothing counted carries over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Presenter presenter;
    QWidget window;
    auto* action = new QPushButton("Создать", &window);
    window.show();
    OperationRunner runner(&window, &presenter);
    QTemporaryDir out;
    // Both start at the value that fails, so an action that never ran fails the checks below.
    bool stayed_visible = false, window_took_input = true;
    when_documents_counted(runner, [&](ProgressDialog& dialog) {
      window_took_input = action->isEnabled();
      c.ask_to_stop(dialog);
      // Asked to stop, the dialog stays until the run has ended.
      stayed_visible = dialog.isVisible() && dialog.cancelling();
    });
    QElapsedTimer clock;
    clock.start();
    // run() returns only after the run and its last box are over. Uncancelled, 120 documents at 15
    // ms each take at least 1.8 s, so staying under 1500 ms shows that the stop was heard.
    runner.run("Создание документов", slow_documents(out.path(), 120), out.path());
    EXPECT_LT(clock.elapsed(), 1500) << "the run did not stop soon";
    EXPECT_TRUE(stayed_visible);
    EXPECT_FALSE(window_took_input);
    // Disabled while the run went on, the window's button must be usable again afterwards.
    EXPECT_TRUE(action->isEnabled());
    EXPECT_FALSE(runner.running());

    // One box only: the cancelled message, and no error box besides it.
    ASSERT_EQ(presenter.shown.size(), 1u);
    const std::string& text = presenter.shown[0].text;
    // Hidden files are listed too, so any file other than a finished document fails the name check
    // below.
    const QStringList files = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
    // Worked: stopped after 5 documents, the folder holds 5 files and the box reads "Создание
    // документов прервано: создано 5 из 120".
    EXPECT_EQ(text,
              "Создание документов прервано: создано " + std::to_string(files.size()) + " из 120");
    EXPECT_GT(files.size(), 0);
    EXPECT_LT(files.size(), 120);
    for (const QString& file : files)
      EXPECT_TRUE(file.startsWith("Справка ") && file.endsWith(".docx")) << file.toStdString();
    // The run was given `out` as its result folder, so its information box came through
    // show_with_folder with that folder.
    EXPECT_EQ(presenter.folders, QStringList{out.path()});
  }
}

TEST(CancelTest, ProgressCaptionsCountInWordsAndShowBusySteps) {
  // A known total appends "done из total"; a total of 0 leaves the step's name alone.
  EXPECT_EQ(ProgressDialog::caption_text("проверено столбцов:", 5, 6),
            "проверено столбцов: 5 из 6");
  EXPECT_EQ(ProgressDialog::caption_text("сохранение объединённого файла", 0, 0),
            "сохранение объединённого файла");
  ProgressDialog dialog("Создание документов");
  dialog.set_progress("преобразовано в PDF:", 10, 25);
  // With a total, the bar's range becomes 0..total and its value the count done.
  EXPECT_EQ(dialog.bar()->maximum(), 25);
  EXPECT_EQ(dialog.bar()->value(), 10);
  dialog.set_progress("сохранение объединённого файла", 0, 0);
  EXPECT_EQ(dialog.bar()->maximum(), 0) << "a step without a count shows a busy bar";
}

class WindowTest : public ::testing::Test {
 protected:
  // Outside an installation resource_dir() is "resources" in the working directory, so each window
  // test runs from the source folder and TearDown goes back to the previous one.
  void SetUp() override {
    previous_ = QDir::currentPath();
    QDir::setCurrent(ZORVIK_SOURCE_DIR);
  }
  void TearDown() override { QDir::setCurrent(previous_); }
  QString previous_;
};

// Closing the window mid-run asks once; yes stops the run quietly and the window closes after it,
// no lets all 40 documents finish and their box appear.
TEST_F(WindowTest, YesStopsTheRunAndClosesTheWindowNoLetsItFinish) {
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer ? "yes" : "no");
    Presenter presenter;
    presenter.answer = answer;
    MainWindow window(&presenter);
    window.show();
    QTemporaryDir out;
    bool closed_at_once = true;
    when_documents_counted(*window.runner(), [&](ProgressDialog&) {
      window.close();
      // The recording presenter answers at once, so this checks the window straight after the
      // question was answered.
      closed_at_once = !window.isVisible();
    });
    window.runner()->run("Создание документов", slow_documents(out.path(), 40), out.path());
    EXPECT_FALSE(closed_at_once) << "the window closed under a running operation";
    EXPECT_EQ(presenter.questions.size(), 1);
    const auto made = QDir(out.path()).entryList(QDir::Files).size();
    if (answer) {
      // The close after yes is awaited rather than checked as soon as run() returns.
      EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 2000));
      EXPECT_LT(made, 40);
      EXPECT_TRUE(presenter.shown.empty()) << "a box of a closing program";
    } else {
      EXPECT_TRUE(window.isVisible());
      // No stop was asked for, so every document got written.
      EXPECT_EQ(made, 40);
      ASSERT_EQ(presenter.shown.size(), 1u);
      EXPECT_EQ(presenter.shown[0].text, "Создание документов завершено!");
    }
  }
}

TEST(PathLabelTest, LongPathsKeepTheirStartAndFileName) {
  QFont font;
  QFontMetrics metrics(font);
  const QString path = "/home/anna/Документы/Учебный центр/2026/Курсы/Курс ПО/Список.xlsx";
  const int full = metrics.horizontalAdvance(path);
  struct Case {
    int width;
    QString expected;
  };
  // Each width is measured from the expected text itself, so the case sits where that tail just
  // fits and the next longer tail would not.
  const Case cases[] = {
      {full, path},
      {metrics.horizontalAdvance("/home/anna/…/Курс ПО/Список.xlsx"),
       "/home/anna/…/Курс ПО/Список.xlsx"},
      {metrics.horizontalAdvance("/home/anna/…/Список.xlsx"), "/home/anna/…/Список.xlsx"},
  };
  for (const auto& c : cases) EXPECT_EQ(elide_path(path, metrics, c.width), c.expected);
  // Too narrow even for that: cut in the middle of the text, within the width.
  QString narrow = elide_path(path, metrics, metrics.horizontalAdvance("/home/anna/…/Спи"));
  EXPECT_TRUE(narrow.contains(QChar(0x2026))) << narrow.toStdString();
  EXPECT_LE(metrics.horizontalAdvance(narrow), metrics.horizontalAdvance("/home/anna/…/Спи"));

  PathChooser chooser("1) Выберите файл", PathChooser::Kind::Workbook);
  // 300 pixels is narrower than the whole path, so the label must cut it.
  chooser.resize(300, 100);
  chooser.show();
  chooser.set_path(path);
  // Lets the layout size the label; its resizeEvent then cuts the path to the new width.
  QApplication::processEvents();
  PathLabel* label = chooser.path_label();
  EXPECT_EQ(label->toolTip(), path);
  EXPECT_TRUE(label->shown_text().endsWith("Список.xlsx")) << label->shown_text().toStdString();
  EXPECT_TRUE(label->shown_text().startsWith("/home/anna/")) << label->shown_text().toStdString();
  EXPECT_LE(label->width(), chooser.width());
}

// At 1366×768 no label of a tab is cut, each tab scrolls as far as its own content and
// no further, and its lowest button can be scrolled into sight.
TEST_F(WindowTest, EveryTabAt1366x768ShowsItsLabelsWholeAndScrollsToItsEnd) {
  Presenter presenter;
  MainWindow window(&presenter);
  // The size window_geometry picks for a 1366×768 screen.
  WindowGeometry geometry = window_geometry(1366, 768);
  window.resize(geometry.width, geometry.height);
  window.show();
  for (int tab = 0; tab < window.tabs()->count(); ++tab) {
    SCOPED_TRACE("tab " + std::to_string(tab));
    window.tabs()->setCurrentIndex(tab);
    // Lets the newly shown tab lay out before anything is measured.
    QApplication::processEvents();
    QScrollArea* scroll = window.scroll_area();
    ASSERT_NE(scroll, nullptr);
    QWidget* viewport = scroll->viewport();
    QWidget* page = scroll->widget();
    for (QWidget* widget : page->findChildren<QWidget*>()) {
      if (!widget->isVisible() ||
          !(qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)))
        continue;
      const std::string what = std::string(widget->metaObject()->className()) + " " +
                               widget->property("text").toString().left(40).toStdString();
      // The widget's right edge in viewport coordinates must lie within the viewport: nothing
      // reaches past the visible width.
      int right = widget->mapTo(viewport, QPoint(widget->width(), 0)).x();
      EXPECT_LE(right, viewport->width()) << what;
      // A label narrower than its one-line text is cut inside its frame.
      auto* label = qobject_cast<QLabel*>(widget);
      // Path labels are left out, since they cut their text on purpose.
      if (label != nullptr && !label->wordWrap() && !qobject_cast<PathLabel*>(label))
        EXPECT_GE(label->width(), label->sizeHint().width()) << what;
      // A wrapped label lower than its lines loses the last ones.
      if (label != nullptr && label->wordWrap())
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what;
    }
    // Only a tab taller than its viewport scrolls; for it, the space below the lowest child must
    // stay under 40 pixels.
    if (page->height() > viewport->height())
      EXPECT_LT(page->height() - page->childrenRect().bottom(), 40) << "scrolls into empty space";
    QScrollBar* bar = scroll->verticalScrollBar();
    // Scrolled to the end, the lowest button's bottom edge must lie inside the viewport.
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    QList<QPushButton*> buttons = page->findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    auto bottom_of = [&](QWidget* w) { return w->mapTo(viewport, QPoint(0, w->height())).y(); };
    QPushButton* lowest = *std::max_element(buttons.begin(), buttons.end(), [&](auto* a, auto* b) {
      return bottom_of(a) < bottom_of(b);
    });
    EXPECT_LE(bottom_of(lowest), viewport->height()) << lowest->text().toStdString();
  }
}

TEST(ChooserTest, DroppedFilesOfTheRightKindAreChosen) {
  QTemporaryDir dir;
  // The files are created empty; the upper-case .XLSM case checks that the extension is matched
  // without regard to case.
  for (const char* name : {"Список.xlsx", "Список.XLSM", "Шаблон.docx", "Заметки.txt"}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  struct Case {
    PathChooser::Kind kind;
    QString dropped;
    bool chosen;
  };
  const Case cases[] = {
      {PathChooser::Kind::Workbook, "Список.xlsx", true},
      {PathChooser::Kind::Workbook, "Список.XLSM", true},
      {PathChooser::Kind::Workbook, "Шаблон.docx", false},
      {PathChooser::Kind::Template, "Шаблон.docx", true},
      {PathChooser::Kind::Template, "Заметки.txt", false},
      {PathChooser::Kind::Folder, "", true},
      {PathChooser::Kind::Folder, "Список.xlsx", false},
  };
  for (const auto& c : cases) {
    PathChooser chooser("1) Выберите", c.kind);
    QString path = c.dropped.isEmpty() ? dir.path() : dir.filePath(c.dropped);
    // As a file manager offers it: the list as text, which urls() parses into a new list
    // on each call.
    QMimeData data;
    data.setData("text/uri-list", QUrl::fromLocalFile(path).toEncoded() + "\r\n");
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Straight to the widget, as the drag manager delivers a drop it has let in.
    static_cast<QObject&>(chooser).event(&drop);
    // A file of the wrong kind leaves the chooser with no path at all.
    EXPECT_EQ(chooser.path().has_value(), c.chosen) << c.dropped.toStdString();
    if (c.chosen) {
      EXPECT_EQ(*chooser.path(), path);
    }
  }
}

// The count at the end of a caption stays in sight however long the step's name, also
// in a larger font (as at scale 1.5).
TEST(CancelTest, ProgressCaptionsAreNeverCut) {
  const char* longest_steps[] = {
      "дубли по нескольким колонкам — выполнено шагов:",
      "дубликаты в каждой колонке — выполнено шагов:",
      "количество значений — выполнено шагов:",
      "преобразовано в PDF:",
  };
  // Point size 0 keeps the default font; 15 makes it larger.
  for (int point_size : {0, 15}) {
    ProgressDialog dialog("Обработка списка");
    if (point_size > 0) {
      QFont font = dialog.font();
      font.setPointSize(point_size);
      dialog.setFont(font);
    }
    // Shown first, because set_caption grows the dialog only while it is visible.
    dialog.show();
    for (const char* step : longest_steps) {
      // Six-digit counts on these step names make the widest captions tried here.
      dialog.set_progress(step, 123456, 123456);
      QApplication::processEvents();
      auto* label = dialog.findChild<QLabel*>();
      ASSERT_NE(label, nullptr);
      const std::string what = dialog.caption().toStdString();
      EXPECT_TRUE(dialog.caption().endsWith("123456 из 123456")) << what;
      // The label must lie within the dialog's width, be tall enough for all its wrapped lines and
      // end above the bar.
      EXPECT_LE(label->geometry().right(), dialog.width()) << what;
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what;
      EXPECT_LE(label->geometry().bottom(), dialog.bar()->geometry().top()) << what;
    }
  }
}

// A run that ends while the close question is open closes the question, and the
// window stays: with or without a box of its own at the end.
TEST_F(WindowTest, TheCloseQuestionEndsWithTheRun) {
  for (bool box_at_end : {true, false}) {
    SCOPED_TRACE(box_at_end ? "box at the end" : "no box");
    // The on_box timers find and drive these boxes from inside their event loops.
    MainWindow window;  // real message boxes
    window.show();
    // Atomic because the operation's thread reads it while the GUI thread sets it.
    std::atomic<bool> asked{false};
    bool question_open_over_result = true;
    // This handler only notes the question and leaves it open, so only the run's end can close it.
    on_box("Работа ещё не закончена", [&](QMessageBox&) { asked = true; });
    if (box_at_end) {
      on_box("Создание документов завершено!", [&](QMessageBox& box) {
        // By the time the result box shows, the question must already be closed.
        question_open_over_result = box_shown("Работа ещё не закончена");
        box.accept();
      });
    }
    // The close comes 50 ms into the run, from the event loop that keeps going during run(), and
    // raises the question.
    QTimer::singleShot(50, &window, [&] { window.close(); });
    window.runner()->run("Создание документов", [&](Reporter& reporter) {
      while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (box_at_end)
        reporter.message(MessageKind::Info, "Зорвик", "Создание документов завершено!");
    });
    QApplication::processEvents();
    EXPECT_TRUE(asked);
    if (box_at_end) EXPECT_FALSE(question_open_over_result);
    EXPECT_FALSE(box_shown("Работа ещё не закончена"));
    EXPECT_TRUE(window.isVisible()) << "the window closed although nobody said yes";
  }
}

// «Открыть папку» with nothing on the system to open a folder: a box says where it is.
TEST(MessageBoxTest, OpenFolderSaysWhereTheFolderIsWhenNothingCanOpenIt) {
  QStringList opened;
  // open_folder always fails here, so the box giving the path must follow.
  MessageBoxPresenter presenter([&](const QString& folder) {
    opened << folder;
    return false;
  });
  const QString folder = QDir::tempPath() + "/Итог курса";
  QString said;
  // Presses «Открыть папку» in the information box once it is up.
  on_box("Создание документов завершено", [](QMessageBox& box) {
    for (QAbstractButton* button : box.buttons())
      if (button->text() == "Открыть папку") button->click();
  });
  on_box("Не удалось открыть папку", [&](QMessageBox& box) {
    said = box.text();
    box.accept();
  });
  presenter.show_with_folder(nullptr, "Зорвик", "Создание документов завершено!", folder);
  EXPECT_EQ(opened, QStringList{folder});
  // The fallback text ends with the folder in the system's own separators.
  EXPECT_TRUE(said.endsWith(QDir::toNativeSeparators(folder))) << said.toStdString();
}

// A cancelled dialog keeps what was chosen before; with nothing chosen before, the slot
// records the cancel.
TEST(ChooserTest, ACancelledDialogKeepsTheEarlierChoice) {
  auto no_history = keep_no_settings();  // as the program does
  QTemporaryDir dir;
  const QString workbook = dir.filePath("Список.xlsx");
  QFile(workbook).open(QIODevice::WriteOnly);
  for (PathChooser::Kind kind : {PathChooser::Kind::Workbook, PathChooser::Kind::Folder}) {
    const QString chosen = kind == PathChooser::Kind::Folder ? dir.path() : workbook;
    PathChooser chooser("1) Выберите", kind);
    chooser.show();
    auto cancel_dialog = [&] {
      bool cancelled = false;
      // The file dialog is modal, so a timer finds it as the active modal widget and rejects it
      // from inside its loop.
      auto* poll = new QTimer;
      QObject::connect(poll, &QTimer::timeout, poll, [&cancelled, poll] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        poll->stop();
        poll->deleteLater();
        dialog->reject();
        cancelled = true;
      });
      poll->start(10);
      QTest::mouseClick(chooser.button(), Qt::LeftButton);
      // Waits up to 5 s for the timer to have found and rejected the dialog.
      EXPECT_TRUE(QTest::qWaitFor([&] { return cancelled; }, 5000));
      QApplication::processEvents();
    };
    cancel_dialog();
    ASSERT_TRUE(chooser.path().has_value());
    EXPECT_EQ(*chooser.path(), "") << "nothing chosen before: the cancel is recorded";
    chooser.set_path(chosen);
    cancel_dialog();
    // Cancelled with a path chosen, the chooser keeps it, tool tip included.
    EXPECT_EQ(*chooser.path(), chosen);
    EXPECT_EQ(chooser.path_label()->toolTip(), chosen);
  }
}

TEST(ChooserTest, EnterPressesTheFocusedActionButton) {
  QWidget form;
  QPushButton* button = make_form_button("6) Создать документ(ы)", 20, &form);
  form.show();
  button->setFocus();
  QSignalSpy clicked(button, &QPushButton::clicked);
  QTest::keyClick(button, Qt::Key_Return);
  // Return may be handled before keyClick returns or only later; either counts as the one click.
  EXPECT_TRUE(clicked.wait(1000) || clicked.count() == 1);
  // The keypad Enter key must press it too, making two clicks.
  QTest::keyClick(button, Qt::Key_Enter);
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 2; }, 1000));
}

TEST(SetupTest, QtDialogsSpeakRussianWhenNoLocaleIsSet) {
  // With no locale variables, then with LANG "C.UTF-8", then LC_ALL "POSIX", the program's locale
  // must still be Russian.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) qunsetenv(name);
  EXPECT_EQ(program_locale().language(), QLocale::Russian);
  qputenv("LANG", "C.UTF-8");
  EXPECT_EQ(program_locale().language(), QLocale::Russian);
  qputenv("LC_ALL", "POSIX");
  EXPECT_EQ(program_locale().language(), QLocale::Russian);
  // Cleared again so the translation check runs with no locale set.
  qunsetenv("LC_ALL");
  qunsetenv("LANG");
  // Qt's translation files may be absent from the system; the test is then skipped rather than
  // failed.
  if (!install_qt_translations(*qApp)) GTEST_SKIP() << "Qt's translations are not installed";
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Отмена");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Open"), "Открыть");
}

TEST(SetupTest, InstalledProgramLogsIntoTheUserStateFolder) {
  QTemporaryDir home;
  // The old values are kept so the environment is put back at the end.
  QByteArray old_home = qgetenv("HOME"), old_state = qgetenv("XDG_STATE_HOME");
  qputenv("HOME", home.path().toUtf8());
  qunsetenv("XDG_STATE_HOME");
  // Without XDG_STATE_HOME the log goes under HOME/.local/state, and that folder is created.
  EXPECT_EQ(error_log_path(true), home.path() + "/.local/state/zorvik/error.log");
  EXPECT_TRUE(QDir(home.path() + "/.local/state/zorvik").exists());
  qputenv("XDG_STATE_HOME", (home.path() + "/state").toUtf8());
  // A set XDG_STATE_HOME is used instead of HOME.
  EXPECT_EQ(error_log_path(true), home.path() + "/state/zorvik/error.log");
  // A program not run installed logs into the working directory.
  EXPECT_EQ(error_log_path(false), QDir::current().absoluteFilePath("error.log"));
  qputenv("HOME", old_home);
  // An empty saved value is treated as unset, so the variable is unset again.
  if (old_state.isEmpty())
    qunsetenv("XDG_STATE_HOME");
  else
    qputenv("XDG_STATE_HOME", old_state);
}

// The test program points XDG_CONFIG_HOME at an empty folder before Qt starts.
TEST(SetupTest, TheFileDialogLeavesNoHistoryBehind) {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  ASSERT_FALSE(config.isEmpty());
  QTemporaryDir visited;
  {
    // While `scratch` lives, Qt's settings go to its folder; afterwards the real config folder is
    // checked.
    auto scratch = keep_no_settings();
    {
      QFileDialog dialog(nullptr, "Выберите файл", visited.path());
      // Qt's own widget dialog, whose stored history is what this test looks for.
      dialog.setOption(QFileDialog::DontUseNativeDialog);
      dialog.show();
      QApplication::processEvents();
      dialog.reject();
    }  // the dialog stores its history as it goes
    EXPECT_TRUE(QFile::exists(scratch->path() + "/QtProject.conf"))
        << "the dialog stored nothing: this test no longer tells anything";
  }
  // Once the scratch folder is gone, the folder the environment names must have received nothing.
  EXPECT_TRUE(QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
      << "settings written under " << config.toStdString();
}

}  // namespace
}  // namespace zorvik::app
