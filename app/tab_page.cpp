#include "app/tab_page.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/resources.h"

namespace zorvik::app {

TabPage::TabPage(const QString& description, QWidget* parent) : QWidget(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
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
  label->setMinimumWidth(QFontMetrics(label->font()).averageCharWidth() * 60);
  label->setContentsMargins(25, 10, 25, 10);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  row->addWidget(label, 0, Qt::AlignLeft | Qt::AlignTop);
  row->addWidget(make_logo_label(frame), 0, Qt::AlignRight);
  return frame;
}

QPushButton* make_form_button(const QString& text, int point_size, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  QFont font("Arial");
  font.setBold(true);
  font.setPointSize(point_size);
  button->setFont(font);
  return button;
}

PathChooser::PathChooser(const QString& caption, Kind kind, QWidget* parent)
    : QWidget(parent), kind_(kind) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  button_ = make_form_button(caption, 14, this);
  label_ = new QLabel("не выбрано", this);
  label_->setWordWrap(true);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(button_, 0, Qt::AlignHCenter);
  layout->addWidget(label_, 0, Qt::AlignHCenter);
  connect(button_, &QPushButton::clicked, this, &PathChooser::choose);
}

void PathChooser::set_path(const QString& path) {
  path_ = path;
  label_->setText(path.isEmpty() ? QString("не выбрано") : path);
  emit path_changed(path);
}

void PathChooser::choose() {
  QString chosen;
  switch (kind_) {
    case Kind::Workbook:
      chosen = QFileDialog::getOpenFileName(
          this, QString(), QString(),
          "Excel files (*.xlsx);;Excel files (*.xlsm);;all files (*.*)");
      break;
    case Kind::Template:
      chosen = QFileDialog::getOpenFileName(this, QString(), QString(),
                                            "Word files (*.docx);;all files (*.*)");
      break;
    case Kind::Folder:
      chosen = QFileDialog::getExistingDirectory(this);
      break;
  }
  set_path(chosen);
}

}  // namespace zorvik::app
