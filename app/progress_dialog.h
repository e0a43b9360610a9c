// The dialog a run shows while it works: a caption, a bar and «Отмена».
//
// It cannot be put away while the run goes on: Escape, the close button of its frame and
// «Отмена» all ask the run to stop (cancel_requested, once), and the dialog stays, saying
// that it is stopping, until the runner calls finish().
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zorvik::app {

class ProgressDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ProgressDialog(const QString& title, QWidget* parent = nullptr);

  // `step` names what is counted ("создано документов:"); with `total` 0 the bar only
  // shows that the run is busy.
  void set_progress(const QString& step, qsizetype done, qsizetype total);
  // Asks the run to stop, as «Отмена» does.
  void request_cancel();
  // The run has ended: the dialog may close, and does.
  void finish();

  QString caption() const;
  QPushButton* cancel_button() const { return cancel_; }
  QProgressBar* bar() const { return bar_; }
  bool cancelling() const { return cancelling_; }

  // "создано документов: 5 из 6", or the step alone when the total is unknown.
  static QString caption_text(const QString& step, qsizetype done, qsizetype total);

 signals:
  void cancel_requested();

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void set_caption(const QString& text);

  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  bool cancelling_ = false;
  bool finished_ = false;
};

}  // namespace zorvik::app
