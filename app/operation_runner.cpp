#include "app/operation_runner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressDialog>
#include <QThread>
#include <atomic>
#include <mutex>

#include "run/error_log.h"

namespace zorvik::app {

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

// The Reporter the operation sees on its worker thread. Boxes cross to the GUI thread
// and the worker waits for each to close; progress crosses without waiting, at most
// every 50 ms.
class OperationRunner::Bridge : public Reporter {
 public:
  Bridge(OperationRunner* runner, QProgressDialog* dialog) : runner_(runner), dialog_(dialog) {
    clock_.start();
  }

  void message(MessageKind kind, std::string_view title, std::string_view text) override {
    QString qtitle = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    OperationRunner* runner = runner_;
    QMetaObject::invokeMethod(
        runner, [runner, kind, qtitle, qtext] { runner->show_message(kind, qtitle, qtext); },
        Qt::BlockingQueuedConnection);
  }

  void progress(std::string_view step, std::size_t done, std::size_t total) override {
    std::lock_guard lock(mutex_);
    if (clock_.elapsed() < 50 && done != total) return;
    clock_.restart();
    QString label = QString::fromUtf8(step.data(), static_cast<qsizetype>(step.size()));
    if (total > 0) label += QString(" %1 из %2").arg(done).arg(total);
    QProgressDialog* dialog = dialog_;
    int maximum = total > 0 ? static_cast<int>(std::min<std::size_t>(total, INT32_MAX)) : 0;
    int value = static_cast<int>(std::min<std::size_t>(done, INT32_MAX));
    QMetaObject::invokeMethod(
        dialog,
        [dialog, label, maximum, value] {
          dialog->setLabelText(label);
          dialog->setMaximum(maximum);
          if (maximum > 0) dialog->setValue(value);
        },
        Qt::QueuedConnection);
  }

 private:
  OperationRunner* runner_;
  QProgressDialog* dialog_;
  std::mutex mutex_;
  QElapsedTimer clock_;
};

OperationRunner::OperationRunner(QWidget* window, MessagePresenter* presenter)
    : QObject(window), window_(window), presenter_(presenter) {}

void OperationRunner::show_message(MessageKind kind, const QString& title, const QString& text) {
  QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : window_;
  presenter_->show(parent, kind, title, text);
}

void OperationRunner::run(const QString& caption, Operation operation) {
  if (running_) return;
  running_ = true;

  QProgressDialog dialog(window_);
  dialog.setWindowTitle(caption);
  dialog.setLabelText("Подготовка…");
  dialog.setCancelButton(nullptr);
  dialog.setRange(0, 0);
  dialog.setMinimumDuration(0);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.show();

  Bridge bridge(this, &dialog);
  QEventLoop loop;
  QThread* worker = QThread::create([&] {
    try {
      operation(bridge);
    } catch (const std::exception& e) {
      error_log::log_failure(&e);
      bridge.message(MessageKind::Error, "Зорвик Создание документов ДПО,ПО",
                     std::string("Непредвиденная ошибка: ") + e.what());
    } catch (...) {
      error_log::log_failure(nullptr);
      bridge.message(MessageKind::Error, "Зорвик Создание документов ДПО,ПО",
                     "Непредвиденная ошибка.");
    }
  });
  connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  loop.exec();
  worker->wait();
  delete worker;
  dialog.close();
  running_ = false;
}

}  // namespace zorvik::app
