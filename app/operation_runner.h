// Runs an operation off the GUI thread while a progress dialog shows what it is doing.
//
// During a run the window's own widgets are disabled (it repaints and can be closed,
// but takes no other input), and the progress dialog stays until the run ends: its
// «Отмена», Escape and its close button ask the operation to stop at its next boundary.
// The operation reports through a Reporter. Its message boxes are shown by the GUI
// thread, modally and in the order it emits them: the operation waits while a box is
// open. A failure that escapes the operation is logged and shown as one error box; it
// ends only this run.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "run/reporter.h"

class QWidget;

namespace zorvik::app {

class ProgressDialog;

// Shows message boxes and asks questions. The window uses QMessageBox; tests record.
class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  virtual void show(QWidget* parent, MessageKind kind, const QString& title,
                    const QString& text) = 0;
  // An information box of a run that wrote into `folder`: offers «Открыть папку».
  // By default a plain box.
  virtual void show_with_folder(QWidget* parent, const QString& title, const QString& text,
                                const QString& folder) {
    show(parent, MessageKind::Info, title, text);
  }
  // A yes/no question; true for yes. By default no.
  virtual bool ask(QWidget* parent, const QString& title, const QString& text) { return false; }
  // Closes the question ask() has open, if any, as if answered no: the run it was about
  // has ended.
  virtual void dismiss_question() {}
};

class MessageBoxPresenter : public MessagePresenter {
 public:
  // `open_folder` shows a folder in the desktop's file manager and says whether it could;
  // by default QDesktopServices does it.
  explicit MessageBoxPresenter(std::function<bool(const QString&)> open_folder = {});

  void show(QWidget* parent, MessageKind kind, const QString& title, const QString& text) override;
  // When nothing can open the folder, a second box gives its path.
  void show_with_folder(QWidget* parent, const QString& title, const QString& text,
                        const QString& folder) override;
  bool ask(QWidget* parent, const QString& title, const QString& text) override;
  void dismiss_question() override;

 private:
  std::function<bool(const QString&)> open_folder_;
  QPointer<QMessageBox> question_;
};

class OperationRunner : public QObject {
  Q_OBJECT
 public:
  using Operation = std::function<void(Reporter&)>;

  // `presenter` must outlive the runner.
  OperationRunner(QWidget* window, MessagePresenter* presenter);

  // Runs `operation` to its end; returns when it has finished and its last box is closed.
  // `caption` names the job in the progress dialog; `result_folder`, when given, is
  // offered to be opened from the run's information boxes.
  void run(const QString& caption, Operation operation, const QString& result_folder = {});

  // Shows a box straight away (launchers use it for a path that was never chosen).
  void show_message(MessageKind kind, const QString& title, const QString& text);

  // Asks the run under way to stop. `quietly`: the boxes it still emits are not shown
  // (the program is closing).
  void cancel(bool quietly = false);

  bool running() const { return running_; }
  MessagePresenter* presenter() const { return presenter_; }
  // The dialog of the run under way, or null.
  ProgressDialog* progress_dialog() const { return dialog_; }

 signals:
  // A run has started (its dialog is shown) or ended (its last box is closed).
  void started();
  void finished();

 private:
  class Bridge;

  QWidget* window_;
  MessagePresenter* presenter_;
  bool running_ = false;
  bool quiet_ = false;
  QString result_folder_;
  ProgressDialog* dialog_ = nullptr;  // while a run goes on
  Bridge* bridge_ = nullptr;
};

}  // namespace zorvik::app
