#include "app/main_window.h"

#include <QCloseEvent>
#include <QScrollArea>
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

  scroll_ = new QScrollArea(this);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->setWidgetResizable(true);
  scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setCentralWidget(scroll_);

  tabs_ = new QTabWidget;
  tabs_->addTab(new CourseTab(runner_), "Создание документов\nДПО и ПО");
  tabs_->addTab(new LegalTab(runner_), "Создание документов\nДПО и ПО для юрлиц");
  tabs_->addTab(new MergeTab(runner_), "Создание\nпрочих документов");
  tabs_->addTab(new ListTab(runner_), "Обработка\nсписка");
  about_ = new AboutTab(this);
  tabs_->addTab(about_, "О ПРОГРАММЕ");
  scroll_->setWidget(tabs_);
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
