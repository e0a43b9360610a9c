/*
 * Builds the widgets every working tab shares. TabPage stacks its description frame, then the
 * frames and action buttons callers add, in one top-aligned centred column. PathChooser pairs a
 * form button with a PathLabel. path_ changes only through set_path, which emits path_changed and
 * is called from the dialog (choose, then choose_result), from a drop (dropped_path, judged by
 * accepts) or directly by callers.
 */
#include "app/tab_page.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/path_label.h"
#include "app/resources.h"

namespace zorvik::app {
namespace {

// Enter and Return press the focused button, as Space does.
class EnterPresses : public QObject {
 public:
  using QObject::QObject;
  // Returning true consumes the key; other events, other keys and watched objects that are not
  // buttons pass on.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button == nullptr || (key != Qt::Key_Return && key != Qt::Key_Enter)) return false;
    button->animateClick();
    return true;
  }
};

}  // namespace

TabPage::TabPage(const QString& description, QWidget* parent) : QWidget(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  // Added first, the description frame stays above what add_frame and add_action_button append.
  layout_->addWidget(make_description_frame(description, this), 0, Qt::AlignHCenter);
}

QGroupBox* TabPage::add_frame(const QString& caption) {
  auto* frame = new QGroupBox(caption, this);
  auto* layout = new QVBoxLayout(frame);
  layout->setAlignment(Qt::AlignHCenter);
  layout_->addWidget(frame, 0, Qt::AlignHCenter);
  return frame;
}

QPushButton* TabPage::add_action_button(const QString& text, int point_size) {
  QPushButton* button = make_form_button(text, point_size, this);
  layout_->addWidget(button, 0, Qt::AlignHCenter);
  return button;
}

QLabel* make_logo_label(QWidget* parent) {
  auto* logo = new QLabel(parent);
  QPixmap picture(resource_path("logo.png"));
  // A picture that fails to load leaves the label empty.
  if (!picture.isNull()) logo->setPixmap(picture);
  logo->setContentsMargins(5, 5, 5, 5);
  return logo;
}

QWidget* make_description_frame(const QString& text, QWidget* parent, const QString& caption) {
  auto* frame = new QGroupBox(caption, parent);
  auto* row = new QHBoxLayout(frame);
  auto* label = new QLabel(text, frame);
  label->setObjectName("description");
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The minimum follows the label's font: an average character of 7 pixels gives 420 pixels.
  label->setMinimumWidth(QFontMetrics(label->font()).averageCharWidth() * 60);
  label->setContentsMargins(25, 10, 25, 10);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  row->addWidget(label, 0, Qt::AlignLeft | Qt::AlignTop);
  row->addWidget(make_logo_label(frame), 0, Qt::AlignRight);
  return frame;
}

QLabel* make_wrapped_label(const QString& text, int chars, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  const int width = QFontMetrics(label->font()).averageCharWidth() * chars;
  // Fixing the width first makes heightForWidth count lines at that width: 40 characters of 7
  // pixels give 280 pixels.
  label->setFixedWidth(width);
  label->setMinimumHeight(label->heightForWidth(width));
  return label;
}

QPushButton* make_form_button(const QString& text, int point_size, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  QFont font("Arial");
  font.setBold(true);
  font.setPointSize(point_size);
  button->setFont(font);
  // Parented to the button, the filter is deleted with it.
  button->installEventFilter(new EnterPresses(button));
  return button;
}

PathChooser::PathChooser(const QString& caption, Kind kind, QWidget* parent)
    : QWidget(parent), kind_(kind) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  button_ = make_form_button(caption, 14, this);
  label_ = new PathLabel(this);
  label_->set_path(QString(), "не выбрано");
  setAcceptDrops(true);
  layout->addWidget(button_, 0, Qt::AlignHCenter);
  layout->addWidget(label_, 0, Qt::AlignHCenter);
  connect(button_, &QPushButton::clicked, this, &PathChooser::choose);
}

void PathChooser::set_path(const QString& path) {
  // An empty path is stored too, marking a dialog cancelled before any choice; the signal goes out
  // even for an unchanged path.
  path_ = path;
  label_->set_path(path, "не выбрано");
  emit path_changed(path);
}

void PathChooser::choose() {
  // Unset and empty both count as no earlier choice, leaving start empty.
  const bool chosen_before = path_.has_value() && !path_->isEmpty();
  // The dialog opens where the earlier choice is.
  QString start;
  // A folder chooser starts in the folder, a file chooser in the file's folder: /data/in/book.xlsx
  // opens /data/in.
  if (chosen_before) start = kind_ == Kind::Folder ? *path_ : QFileInfo(*path_).absolutePath();
  QString chosen;
  switch (kind_) {
    case Kind::Workbook:
      chosen = QFileDialog::getOpenFileName(this, QString(), start,
                                            "Книги Excel (*.xlsx *.xlsm);;Все файлы (*)");
      break;
    case Kind::Template:
      chosen = QFileDialog::getOpenFileName(this, QString(), start,
                                            "Документы Word (*.docx);;Все файлы (*)");
      break;
    case Kind::Folder:
      chosen = QFileDialog::getExistingDirectory(this, QString(), start);
      break;
  }
  choose_result(chosen);
}

void PathChooser::choose_result(const QString& chosen) {
  // A cancelled dialog keeps the earlier choice; with none, the slot records the cancel.
  if (chosen.isEmpty() && path_.has_value() && !path_->isEmpty()) return;
  // With path_ unset, a cancel stores "" and emits path_changed(""); with /a/b.xlsx stored, the
  // return above keeps it and emits nothing.
  set_path(chosen);
}

bool PathChooser::accepts(const QString& path) const {
  QFileInfo info(path);
  // Lowercased and taken after the last dot, the suffix lets BOOK.XLSX and a.tar.xlsm pass; isFile
  // also needs an existing file, not a folder.
  const QString suffix = info.suffix().toLower();
  switch (kind_) {
    case Kind::Workbook:
      return info.isFile() && (suffix == "xlsx" || suffix == "xlsm");
    case Kind::Template:
      return info.isFile() && suffix == "docx";
    case Kind::Folder:
      return info.isDir();
  }
  return false;
}

QString PathChooser::dropped_path(const QMimeData* data) const {
  // Exactly one URL is taken; two dragged files are refused.
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
  const QList<QUrl> urls = data->urls();  // urls() returns a copy: keep it alive
  const QUrl& url = urls.front();
  if (!url.isLocalFile()) return {};
  QString path = url.toLocalFile();
  // /data/out/ becomes /data/out; the root / keeps its only character.
  if (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return accepts(path) ? path : QString();
}

void PathChooser::dragEnterEvent(QDragEnterEvent* event) {
  // An unaccepted enter refuses the drag, so no drop follows.
  if (!dropped_path(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void PathChooser::dropEvent(QDropEvent* event) {
  QString path = dropped_path(event->mimeData());
  // Checked again at the drop: data that no longer passes accepts changes nothing.
  if (path.isEmpty()) return;
  set_path(path);
  event->acceptProposedAction();
}

}  // namespace zorvik::app
