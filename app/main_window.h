// The main window: title, size, and the vertically scrolling notebook of five tabs.
// Closing it while a run goes on asks whether to stop the run; yes stops it, and the
// window closes once the run has ended.
#pragma once

#include <QMainWindow>
#include <memory>

class QScrollArea;
class QTabWidget;

namespace zorvik::app {

class AboutTab;
class EntryMenu;
class MessagePresenter;
class OperationRunner;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `presenter` shows message boxes; null means real QMessageBoxes.
  explicit MainWindow(MessagePresenter* presenter = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  QTabWidget* tabs() const { return tabs_; }
  QScrollArea* scroll_area() const { return scroll_; }
  AboutTab* about_tab() const { return about_; }
  OperationRunner* runner() const { return runner_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::unique_ptr<MessagePresenter> own_presenter_;
  MessagePresenter* presenter_;
  bool close_after_run_ = false;
  QScrollArea* scroll_;
  QTabWidget* tabs_;
  AboutTab* about_;
  OperationRunner* runner_;
};

}  // namespace zorvik::app
