#include "app/main_window.h"

#include <QCloseEvent>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "app/about_tab.h"
#include "app/course_tab.h"
#include "app/legal_tab.h"
#include "app/list_tab.h"
#include "app/merge_tab.h"
#include "app/operation_runner.h"
#include "app/tab_page.h"
#include "app/window_geometry.h"

namespace zorvik::app {
namespace {

// Tabs tall enough for captions of two lines: the styles size a tab for its text but
// draw the tabs not on show a little lower, which cut the second line's descenders.
class TwoLineTabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  QSize tabSizeHint(int index) const override {
    QSize size = QTabBar::tabSizeHint(index);
    size.setHeight(size.height() + fontMetrics().descent() + 2);
    return size;
  }
};

class Notebook : public QTabWidget {
 public:
  explicit Notebook(QWidget* parent) : QTabWidget(parent) { setTabBar(new TwoLineTabBar(this)); }
};

}  // namespace

MainWindow::MainWindow(MessagePresenter* presenter, QWidget* parent) : QMainWindow(parent) {
  if (presenter == nullptr) {
    own_presenter_ = std::make_unique<MessageBoxPresenter>();
    presenter = own_presenter_.get();
  }
  presenter_ = presenter;
  runner_ = new OperationRunner(this, presenter);
  connect(runner_, &OperationRunner::finished, this, [this] {
    if (close_after_run_) QTimer::singleShot(0, this, &QWidget::close);
  });

  setWindowTitle("Зорвик Создание документов ДПО,ПО ver 2.6");
  set_window_size(this);

  // Each tab scrolls on its own, as far as its own content; the tab bar stays in sight.
  tabs_ = new Notebook(this);
  setCentralWidget(tabs_);
  add_tab(new CourseTab(runner_), "Создание документов\nДПО и ПО");
  add_tab(new LegalTab(runner_), "Создание документов\nДПО и ПО для юрлиц");
  add_tab(new MergeTab(runner_), "Создание\nпрочих документов");
  add_tab(new ListTab(runner_), "Обработка\nсписка");
  about_ = new AboutTab(this);
  add_tab(about_, "О ПРОГРАММЕ");
}

void MainWindow::add_tab(QWidget* page, const QString& caption) {
  auto* scroll = new QScrollArea;
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll->setWidget(page);
  tabs_->addTab(scroll, caption);
}

QScrollArea* MainWindow::scroll_area() const {
  return qobject_cast<QScrollArea*>(tabs_->currentWidget());
}

MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!runner_->running()) {
    event->accept();
    return;
  }
  event->ignore();
  if (close_after_run_) return;  // already stopping
  if (presenter_->ask(this, "Зорвик",
                      "Работа ещё не закончена. Прервать её и закрыть программу?\n"
                      "Готовые файлы останутся, недописанные будут удалены.")) {
    close_after_run_ = true;
    runner_->cancel(/*quietly=*/true);
  }
}

}  // namespace zorvik::app
