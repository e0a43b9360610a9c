/*
 * Runs a long operation on a worker thread while the GUI stays responsive, and shows message boxes
 * through a replaceable presenter. run disables the window's direct child widgets, opens a
 * progress dialog and starts a QThread around the operation with a Bridge as its Reporter. It then
 * spins a local event loop until the thread ends, drops queued progress, closes the dialog,
 * re-enables the widgets and emits finished. running_, quiet_, result_folder_ and dialog_ are read
 * by cancel and by the Bridge's queued lambdas, which run on the GUI thread.
 */
#include "app/operation_runner.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <mutex>

#include "app/progress_dialog.h"
#include "run/error_log.h"

namespace zorvik::app {

// An empty function is replaced by opening the folder with QDesktopServices; a caller can pass its
// own opener instead.
MessageBoxPresenter::MessageBoxPresenter(std::function<bool(const QString&)> open_folder)
    : open_folder_(std::move(open_folder)) {
  if (!open_folder_)
    open_folder_ = [](const QString& folder) {
      return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
}

void MessageBoxPresenter::show(QWidget* parent, MessageKind kind, const QString& title,
                               const QString& text) {
  switch (kind) {
    case MessageKind::Error:
      QMessageBox::critical(parent, title, text);
      break;
    case MessageKind::Warning:
      QMessageBox::warning(parent, title, text);
      break;
    case MessageKind::Info:
      QMessageBox::information(parent, title, text);
      break;
  }
}

void MessageBoxPresenter::show_with_folder(QWidget* parent, const QString& title,
                                           const QString& text, const QString& folder) {
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
  QPushButton* open = box.addButton("Открыть папку", QMessageBox::ActionRole);
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
  // Returns when Ok was pressed or the folder opened. Only a failed open falls through, and then a
  // box gives the folder's native path.
  if (box.clickedButton() != open || open_folder_(folder)) return;
  QMessageBox::information(parent, title,
                           "Не удалось открыть папку: в системе нет программы, которая "
                           "показывает папки.\nФайлы находятся в папке:\n" +
                               QDir::toNativeSeparators(folder));
}

bool MessageBoxPresenter::ask(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  // question_ points at the stack box only while exec runs, so dismiss_question can close it; at
  // any other time it is null.
  question_ = &box;
  const int answer = box.exec();
  question_ = nullptr;
  return answer == QMessageBox::Yes;
}

void MessageBoxPresenter::dismiss_question() {
  // Answers No, so the waiting ask returns false.
  if (question_) question_->done(QMessageBox::No);
}

// The Reporter the operation sees on its worker thread. Boxes cross to the GUI thread
// and the worker waits for each to close; progress crosses without waiting, at most
// every 50 ms.
class OperationRunner::Bridge : public Reporter {
 public:
  Bridge(OperationRunner* runner, ProgressDialog* dialog) : runner_(runner), dialog_(dialog) {
    clock_.start();
  }

  void message(MessageKind kind, std::string_view title, std::string_view text) override {
    QString qtitle = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    OperationRunner* runner = runner_;
    // A blocking queued call makes the worker wait until the box has closed. Under Qt's rules it
    // must not be called from the GUI thread itself.
    QMetaObject::invokeMethod(
        runner,
        [runner, kind, qtitle, qtext] {
          // Set by cancel(true), this suppresses every box of the run, including the cancel
          // report.
          if (runner->quiet_) return;
          // A box of the run takes the place of a close question still open.
          runner->presenter_->dismiss_question();
          // An Info box with a result folder offers to open that folder, for example after a
          // successful list run; errors and warnings use the plain box.
          if (kind == MessageKind::Info && !runner->result_folder_.isEmpty())
            runner->presenter_->show_with_folder(runner->window_, qtitle, qtext,
                                                 runner->result_folder_);
          else
            runner->show_message(kind, qtitle, qtext);
        },
        Qt::BlockingQueuedConnection);
  }

  void progress(std::string_view step, std::size_t done, std::size_t total) override {
    // The lock guards last_step_ and clock_ against progress calls from more than one thread.
    std::lock_guard lock(mutex_);
    bool step_changed = step != last_step_;
    // For example, with the same step, 20 ms since the last update and done 5 of 10, the update is
    // dropped. Done 10 of 10, or a new step, is always sent, so the final state shows.
    if (!step_changed && clock_.elapsed() < 50 && done != total) return;
    clock_.restart();
    last_step_ = std::string(step);
    QString label = QString::fromUtf8(step.data(), static_cast<qsizetype>(step.size()));
    auto qdone = static_cast<qsizetype>(done);
    auto qtotal = static_cast<qsizetype>(total);
    // The QPointer turns a call that arrives after the dialog is gone into a no-op.
    QPointer<ProgressDialog> dialog = dialog_;
    QMetaObject::invokeMethod(
        dialog_,
        [dialog, label, qdone, qtotal] {
          if (dialog) dialog->set_progress(label, qdone, qtotal);
        },
        Qt::QueuedConnection);
  }

 private:
  OperationRunner* runner_;
  ProgressDialog* dialog_;
  std::mutex mutex_;
  QElapsedTimer clock_;
  std::string last_step_;
};

OperationRunner::OperationRunner(QWidget* window, MessagePresenter* presenter)
    : QObject(window), window_(window), presenter_(presenter) {}

void OperationRunner::show_message(MessageKind kind, const QString& title, const QString& text) {
  // A modal widget, such as the progress dialog, becomes the parent so the box appears above it.
  QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : window_;
  presenter_->show(parent, kind, title, text);
}

void OperationRunner::cancel(bool quietly) {
  // Outside a run there is nothing to stop.
  if (!running_) return;
  if (quietly) quiet_ = true;
  if (dialog_) dialog_->request_cancel();
}

void OperationRunner::run(const QString& caption, Operation operation,
                          const QString& result_folder) {
  // The local event loop below could deliver another click during a run; such a second run is
  // ignored.
  if (running_) return;
  running_ = true;
  quiet_ = false;
  result_folder_ = result_folder;

  // The window's own widgets take no input during the run; the window itself can still
  // be closed (which asks to stop the run).
  QList<QPointer<QWidget>> disabled;
  // Only enabled direct children that are not separate windows are disabled and remembered, so
  // afterwards exactly those are re-enabled.
  for (QWidget* child : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow() || !child->isEnabled()) continue;
    child->setEnabled(false);
    disabled.push_back(child);
  }

  // The dialog and bridge live on this stack frame; run returns only after the worker has ended,
  // so both outlast every use of them by the worker.
  ProgressDialog dialog(caption, window_);
  dialog_ = &dialog;
  Bridge bridge(this, &dialog);
  connect(&dialog, &ProgressDialog::cancel_requested, this, [&bridge] { bridge.cancel(); });
  dialog.show();
  emit started();

  QEventLoop loop;
  // Every exception is turned into a box, so none escapes the thread; Cancelled is reported as
  // Info rather than as an error.
  QThread* worker = QThread::create([&] {
    try {
      operation(bridge);
    } catch (const Cancelled&) {
      // An operation that does not report its own cancel.
      bridge.message(MessageKind::Info, "Зорвик Создание документов ДПО,ПО",
                     "Выполнение прервано.");
    } catch (const std::exception& e) {
      error_log::log_failure(&e);
      bridge.message(MessageKind::Error, "Зорвик Создание документов ДПО,ПО",
                     error_log::failure_text("Непредвиденная ошибка.", &e));
    } catch (...) {
      error_log::log_failure(nullptr);
      bridge.message(MessageKind::Error, "Зорвик Создание документов ДПО,ПО",
                     error_log::failure_text("Непредвиденная ошибка.", nullptr));
    }
  });
  // The local loop ends as soon as the thread finishes.
  connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
  // A close question asked during the run has nothing left to stop.
  connect(worker, &QThread::finished, this, [this] { presenter_->dismiss_question(); });
  worker->start();
  loop.exec();
  // Waits until the thread has fully stopped before it is deleted.
  worker->wait();
  delete worker;
  // Progress still queued for the dialog is dropped with it.
  QApplication::removePostedEvents(&dialog);
  dialog.finish();
  // Cleared while the dialog still exists, so cancel never reaches a destroyed dialog.
  dialog_ = nullptr;
  for (const auto& child : disabled)
    if (child) child->setEnabled(true);
  // Cleared before finished is emitted, so a close queued by that signal finds no run going and is
  // accepted.
  running_ = false;
  emit finished();
}

}  // namespace zorvik::app
