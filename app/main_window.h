// The main window: title, size, and the notebook of five tabs, each scrolling vertically
// as far as its own content.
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
  // The scroll area of the tab on show.
  QScrollArea* scroll_area() const;
  AboutTab* about_tab() const { return about_; }
  OperationRunner* runner() const { return runner_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void add_tab(QWidget* page, const QString& caption);

  std::unique_ptr<MessagePresenter> own_presenter_;
  MessagePresenter* presenter_;
  bool close_after_run_ = false;
  QTabWidget* tabs_;
  AboutTab* about_;
  OperationRunner* runner_;
};

}  // namespace zorvik::app
