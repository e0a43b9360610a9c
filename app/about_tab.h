// The fifth tab, "О ПРОГРАММЕ": name, version and licence, the links, and three buttons
// that each open a new window showing one of the accompanying text files.
#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;

namespace zorvik::app {

// The About label's text, line by line as shown.
QString about_text();

// "Дополнительные библиотеки C++": the third button's caption and its window's title.
QString libraries_caption();

class AboutTab : public QWidget {
  Q_OBJECT
 public:
  explicit AboutTab(QWidget* window, QWidget* parent = nullptr);

  QPlainTextEdit* links_area() const { return links_; }

  // Each call opens one more top-level window owned by the main window.
  QWidget* open_list_changes();
  QWidget* open_license();
  QWidget* open_libraries();

 private:
  QWidget* open_text_viewer(const QString& title, const QString& file_name);

  QWidget* window_;
  QPlainTextEdit* links_;
};

}  // namespace zorvik::app
