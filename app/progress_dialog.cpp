#include "app/progress_dialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

namespace zorvik::app {

ProgressDialog::ProgressDialog(const QString& title, QWidget* parent) : QDialog(parent) {
  setWindowTitle(title);
  // No close button in the frame where the window manager allows it; a close that still
  // comes is a request to stop.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(this);
  label_ = new QLabel("Подготовка…", this);
  // A caption longer than the dialog wraps, and the dialog grows to show every line: the
  // count at its end is never cut.
  label_->setWordWrap(true);
  label_->setMinimumWidth(QFontMetrics(label_->font()).averageCharWidth() * 60);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 0);
  cancel_ = new QPushButton("Отмена", this);
  cancel_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &ProgressDialog::request_cancel);
}

QString ProgressDialog::caption_text(const QString& step, qsizetype done, qsizetype total) {
  if (total <= 0) return step;
  return QString("%1 %2 из %3").arg(step).arg(done).arg(total);
}

void ProgressDialog::set_progress(const QString& step, qsizetype done, qsizetype total) {
  if (cancelling_) return;  // the stopping caption stays
  set_caption(caption_text(step, done, total));
  if (total > 0) {
    bar_->setRange(0, static_cast<int>(std::min<qsizetype>(total, INT32_MAX)));
    bar_->setValue(static_cast<int>(std::min<qsizetype>(done, INT32_MAX)));
  } else {
    bar_->setRange(0, 0);
  }
}

void ProgressDialog::set_caption(const QString& text) {
  label_->setText(text);
  if (!isVisible()) return;  // shown at the height its text needs
  const int needed = layout()->totalHeightForWidth(width());
  if (needed > height()) resize(width(), needed);
}

QString ProgressDialog::caption() const {
  return label_->text();
}

void ProgressDialog::request_cancel() {
  if (cancelling_ || finished_) return;
  cancelling_ = true;
  cancel_->setEnabled(false);
  set_caption("Остановка… Текущий документ будет дописан.");
  emit cancel_requested();
}

void ProgressDialog::finish() {
  finished_ = true;
  QDialog::reject();
}

void ProgressDialog::reject() {
  if (finished_)
    QDialog::reject();
  else
    request_cancel();
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
  if (finished_) {
    event->accept();
    return;
  }
  event->ignore();
  request_cancel();
}

}  // namespace zorvik::app
