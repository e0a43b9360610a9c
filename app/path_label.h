// A label that shows a chosen path whole, cut in the middle when it does not fit:
// "/home/anna/…/Курс ПО/Список.xlsx". The full path is its tool tip.
#pragma once

#include <QLabel>

class QFontMetrics;

namespace zorvik::app {

// `path` cut to `width` pixels of `metrics`: its first two folders, "…", and as many of
// its last parts as fit (at least the file name); when even that is too wide, the text
// cut in its middle. A path that fits is returned as it is.
QString elide_path(const QString& path, const QFontMetrics& metrics, int width);

class PathLabel : public QLabel {
  Q_OBJECT
 public:
  explicit PathLabel(QWidget* parent = nullptr);

  // The full path ("" shows `placeholder`).
  void set_path(const QString& path, const QString& placeholder);
  const QString& path() const { return path_; }
  // The text as it is shown at the label's present width.
  QString shown_text() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void update_shown();

  QString path_;
  QString placeholder_;
};

}  // namespace zorvik::app
