/*
 * Builds the About tab: a framed description, a text area with download links and the samples
 * folder, and three buttons that each open a text file in a new window. The constructor lays out
 * everything from top to bottom. Each button stores a pointer to a member function that calls
 * open_text_viewer with a title and a resource file name. Viewers are top-level windows parented
 * to window_ and delete themselves when closed, so each press adds one more independent window.
 */
#include "app/about_tab.h"

#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/resources.h"
#include "app/tab_page.h"

namespace zorvik::app {

// Joins the lines with "\n" and puts 30 spaces before every line except the first. The 21 entries
// give 21 lines, so empty entries become lines of 30 spaces and the final " " becomes a line of 31
// spaces.
QString about_text() {
  const QString indent(30, ' ');
  const QStringList lines = {
      "Зорвик - Программа для создания сопроводительной документации ДПО и ПО.",
      "Версия 2.6",
      "Язык программирования - C++",
      "",
      "Используемая лицензия BSD-2-Clause",
      "Copyright (c) 2026 Команда разработчиков Зорвик",
      "",
      "Организатор Учебный центр «Зорвик»",
      "",
      "Адрес сайта программы: https://zorvik.example.org",
      "",
      "Свидетельство о государственной регистрации программы для ЭВМ: не оформлялось",
      "",
      "Запись в реестре российского программного обеспечения:",
      "не вносилась",
      "",
      "",
      "Чтобы скопировать ссылку или текст переключитесь на ",
      "",
      "английскую раскладку.",
      " ",
  };
  // The list is a fixed, non-empty constant, so front() always has an element to take.
  QString text = lines.front();
  for (qsizetype i = 1; i < lines.size(); ++i) text += "\n" + indent + lines[i];
  return text;
}

// The button caption and the viewer's window title both come from here, so they always match.
QString libraries_caption() {
  return "Дополнительные библиотеки C++";
}

// The minimum size comes from the area's own font. For example, 84 columns at an average character
// width of 7 px give a minimum width of 588 px. Lines wrap at the widget's width, and the vertical
// scroll bar is always shown.
static QPlainTextEdit* make_text_area(const QString& text, int columns, int rows, QWidget* parent) {
  auto* area = new QPlainTextEdit(parent);
  area->setPlainText(text);
  area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFontMetrics metrics(area->font());
  area->setMinimumSize(metrics.averageCharWidth() * columns, metrics.lineSpacing() * rows);
  return area;
}

namespace {

// Where this copy of the program keeps its sample workbooks and templates.
QString samples_line() {
  // The leading newline keeps this line apart from the links text that comes before it. Native
  // separators give backslashes on Windows.
  return "\nОбразцы книг Excel и шаблонов Word лежат в папке\n" +
         QDir::toNativeSeparators(samples_dir()) + "\n";
}

}  // namespace

AboutTab::AboutTab(QWidget* window, QWidget* parent) : QWidget(parent), window_(window) {
  auto* layout = new QVBoxLayout(this);
  layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  auto* about = make_description_frame(about_text(), this, "О программе");
  // If the frame has no child label named "description", its margins, object name and spacing are
  // left as they are.
  if (auto* label = about->findChild<QLabel*>("description")) {
    label->setObjectName("about");
    // Narrower margins than the other tabs' descriptions: its indented lines and the
    // logo fit the window at 1366×768.
    label->setContentsMargins(5, 10, 0, 10);
    about->layout()->setSpacing(0);
  }
  layout->addWidget(about, 0, Qt::AlignHCenter);

  auto* links_frame = new QGroupBox("Ссылки для скачивания и обучающие материалы", this);
  auto* links_layout = new QHBoxLayout(links_frame);
  // The links text is the resource file followed by the samples line, in an area of 84 columns by
  // 20 rows.
  links_ = make_text_area(read_resource_text("Ссылки.txt") + samples_line(), 84, 20, links_frame);
  links_layout->addWidget(links_);
  layout->addWidget(links_frame, 0, Qt::AlignHCenter);

  // Each entry pairs a caption with the member function the button calls, so adding a button only
  // needs one more row in the table.
  struct ButtonSpec {
    QString caption;
    QWidget* (AboutTab::*open)();
  };
  const ButtonSpec buttons[] = {
      {"Список изменений", &AboutTab::open_list_changes},
      {"Лицензия", &AboutTab::open_license},
      {libraries_caption(), &AboutTab::open_libraries},
  };
  for (const auto& spec : buttons) {
    auto* button = new QPushButton(spec.caption, this);
    // The caption doubles as the object name, so tests can find a button with
    // findChild<QPushButton*>("Лицензия").
    button->setObjectName(spec.caption);
    // The member pointer is copied so the lambda captures it by value, because `spec` refers to an
    // array that ends with the constructor.
    auto open = spec.open;
    // Because `this` is the context object, the connection is dropped when the tab is destroyed.
    // The viewer returned by the call is not used here.
    connect(button, &QPushButton::clicked, this, [this, open] { (this->*open)(); });
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
  }
}

// Every call creates a new window and reuses none. The Qt::Window flag makes it top-level even
// though window_ owns it, and WA_DeleteOnClose frees it when it is closed.
QWidget* AboutTab::open_text_viewer(const QString& title, const QString& file_name) {
  auto* viewer = new QWidget(window_, Qt::Window);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->setWindowTitle(title);
  auto* layout = new QHBoxLayout(viewer);
  layout->addWidget(make_text_area(read_resource_text(file_name), 90, 50, viewer));
  // The viewer must have its final size before its centre can be computed.
  viewer->adjustSize();
  // Over the main window, not at the screen's corner.
  QRect frame = viewer->frameGeometry();
  frame.moveCenter(window_->frameGeometry().center());
  viewer->move(frame.topLeft());
  viewer->show();
  return viewer;
}

// These three wrappers differ only in their title and resource file name.
QWidget* AboutTab::open_list_changes() {
  return open_text_viewer("Список изменений", "Список изменений.txt");
}
QWidget* AboutTab::open_license() {
  return open_text_viewer("Лицензия", "License.txt");
}
QWidget* AboutTab::open_libraries() {
  return open_text_viewer(libraries_caption(), "LibraryLicense.txt");
}

}  // namespace zorvik::app
