// Runs an operation off the GUI thread while a modal progress dialog shows what it is
// doing, so the window repaints but takes no other input.
//
// The operation reports through a Reporter. Its message boxes are shown by the GUI
// thread, modally and in the order it emits them: the operation waits while a box is
// open. A failure that escapes the operation is logged and shown as one error box; it
// ends only this run.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "run/reporter.h"

class QProgressDialog;
class QWidget;

namespace zorvik::app {

// Shows one message box. The window uses QMessageBox; tests record instead.
class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  virtual void show(QWidget* parent, MessageKind kind, const QString& title,
                    const QString& text) = 0;
};

class MessageBoxPresenter : public MessagePresenter {
 public:
  void show(QWidget* parent, MessageKind kind, const QString& title, const QString& text) override;
};

class OperationRunner : public QObject {
  Q_OBJECT
 public:
  using Operation = std::function<void(Reporter&)>;

  // `presenter` must outlive the runner.
  OperationRunner(QWidget* window, MessagePresenter* presenter);

  // Runs `operation` to its end; returns when it has finished and its last box is closed.
  // `caption` names the job in the progress dialog.
  void run(const QString& caption, Operation operation);

  // Shows a box straight away (launchers use it for a path that was never chosen).
  void show_message(MessageKind kind, const QString& title, const QString& text);

  bool running() const { return running_; }

 private:
  class Bridge;

  QWidget* window_;
  MessagePresenter* presenter_;
  bool running_ = false;
};

}  // namespace zorvik::app
