// The common frame of every working tab: a description frame (text and logo), then a
// "Подготовка" frame with the numbered choosers, then option frames, then the action button.
#pragma once

#include <QString>
#include <optional>

#include <QWidget>

class QDragEnterEvent;
class QDropEvent;
class QGroupBox;
class QMimeData;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zorvik::app {

class PathLabel;

// A page whose children are stacked top to bottom and centred.
class TabPage : public QWidget {
  Q_OBJECT
 public:
  // `description` is the label text beside the logo.
  explicit TabPage(const QString& description, QWidget* parent = nullptr);

  // Adds a captioned frame and returns it; its layout is a QVBoxLayout.
  QGroupBox* add_frame(const QString& caption);
  // Adds the numbered action button below the frames.
  QPushButton* add_action_button(const QString& text, int point_size);

  QVBoxLayout* page_layout() const { return layout_; }

 private:
  QVBoxLayout* layout_;
};

// The description frame: a label 60 characters wide and the logo to its right.
QWidget* make_description_frame(const QString& text, QWidget* parent, const QString& caption = {});

// A label holding logo.png (or nothing, when the file cannot be read).
QLabel* make_logo_label(QWidget* parent);

// A centred label whose text wraps at `chars` average characters, as tall as its lines
// there: a word-wrapped label left to a layout gets the height of a guess and loses its
// last lines.
QLabel* make_wrapped_label(const QString& text, int chars, QWidget* parent);

// A button in the forms' bold font; Enter and Return press it while it has the focus.
QPushButton* make_form_button(const QString& text, int point_size, QWidget* parent);

// A chooser button with a label below it that shows the chosen path (cut in the middle,
// whole in its tool tip). A file or folder of the chooser's kind may also be dropped on it.
// The path slot has three states: never set (nullopt), set to the empty path (the
// dialog was cancelled before anything was chosen), or set to the chosen path, which a
// later cancelled dialog keeps.
class PathChooser : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { Workbook, Template, Folder };

  PathChooser(const QString& caption, Kind kind, QWidget* parent = nullptr);

  const std::optional<QString>& path() const { return path_; }
  // What a dialog would store; tests call it instead of opening one.
  void set_path(const QString& path);
  // What a dialog that returned `chosen` does: the empty path of a cancelled dialog keeps
  // the path chosen before, if any.
  void choose_result(const QString& chosen);
  QPushButton* button() const { return button_; }
  PathLabel* path_label() const { return label_; }
  // Whether a dropped `path` suits this chooser (a folder, a workbook, a document).
  bool accepts(const QString& path) const;

 signals:
  void path_changed(const QString& path);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void choose();
  QString dropped_path(const QMimeData* data) const;

  Kind kind_;
  std::optional<QString> path_;
  QPushButton* button_;
  PathLabel* label_;
};

}  // namespace zorvik::app
