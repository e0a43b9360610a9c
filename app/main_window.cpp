#include "app/main_window.h"

#include <QScrollArea>
#include <QTabWidget>

#include "app/about_tab.h"
#include "app/course_tab.h"
#include "app/legal_tab.h"
#include "app/merge_tab.h"
#include "app/list_tab.h"
#include "app/operation_runner.h"
#include "app/tab_page.h"
#include "app/window_geometry.h"

namespace zorvik::app {

MainWindow::MainWindow(MessagePresenter* presenter, QWidget* parent) : QMainWindow(parent) {
  if (presenter == nullptr) {
    own_presenter_ = std::make_unique<MessageBoxPresenter>();
    presenter = own_presenter_.get();
  }
  runner_ = new OperationRunner(this, presenter);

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

}  // namespace zorvik::app
