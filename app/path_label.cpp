/*
 * Cuts a path to a pixel width, keeping its leading folders, an ellipsis and as many trailing
 * parts as fit, and keeps a QLabel showing that cut form. The full path is stored, and every
 * resize cuts it afresh from it, so a cut text is never cut again.
 */
#include "app/path_label.h"

#include <QDir>
#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>

namespace zorvik::app {
namespace {

// The widest a path label asks to be: about 60 characters of its font.
int preferred_width(const QFontMetrics& metrics) {
  return metrics.averageCharWidth() * 60;
}

}  // namespace

QString elide_path(const QString& path, const QFontMetrics& metrics, int width) {
  // A path that fits is returned unchanged; everything below handles an over-wide path.
  if (metrics.horizontalAdvance(path) <= width) return path;
  const QChar separator = path.contains('/') ? QChar('/') : QDir::separator();
  const QStringList parts = path.split(separator);
  // parts[0] is empty for an absolute path; the head keeps two folders after the root.
  const qsizetype head_count = std::min<qsizetype>(parts.size() - 1, parts[0].isEmpty() ? 3 : 2);
  const QString ellipsis = QString(QChar(0x2026));
  QString head = QStringList(parts.mid(0, head_count)).join(separator) + separator + ellipsis;
  QString best;
  // Tails grow leftwards from the file name; the first too-wide one stops the loop, and the part
  // at head_count ("c" above) always stays behind the ellipsis.
  for (qsizetype tail_from = parts.size() - 1; tail_from >= head_count + 1; --tail_from) {
    QString candidate = head + separator + QStringList(parts.mid(tail_from)).join(separator);
    if (metrics.horizontalAdvance(candidate) > width) break;
    best = candidate;
  }
  if (!best.isEmpty()) return best;
  return metrics.elidedText(path, Qt::ElideMiddle, width);
}

PathLabel::PathLabel(QWidget* parent) : QLabel(parent) {
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PathLabel::set_path(const QString& path, const QString& placeholder) {
  path_ = path;
  placeholder_ = placeholder;
  setToolTip(path);
  update_shown();
  updateGeometry();
}

QString PathLabel::shown_text() const {
  return QLabel::text();
}

QSize PathLabel::sizeHint() const {
  QFontMetrics metrics(font());
  const QString& full = path_.isEmpty() ? placeholder_ : path_;
  // The 4 added here is the same 4 that update_shown takes off the label's width.
  int width = std::min(metrics.horizontalAdvance(full), preferred_width(metrics));
  return {width + 2 * margin() + 4, metrics.height() + 2 * margin()};
}

QSize PathLabel::minimumSizeHint() const {
  QFontMetrics metrics(font());
  return {metrics.averageCharWidth() * 10, metrics.height() + 2 * margin()};
}

void PathLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  update_shown();
}

void PathLabel::update_shown() {
  if (path_.isEmpty()) {
    QLabel::setText(placeholder_);
    return;
  }
  QFontMetrics metrics(font());
  int width = contentsRect().width() - 4;
  // Before the label is shown or laid out its width means nothing, so the cut aims at the width
  // the size hint asks for.
  if (width <= 0 || !isVisible()) width = preferred_width(metrics);
  QLabel::setText(elide_path(path_, metrics, width));
}

}  // namespace zorvik::app
