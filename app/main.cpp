// zorvik: the window.
#include <QApplication>

#include "app/entry_menu.h"
#include "app/main_window.h"
#include "run/error_log.h"

int main(int argc, char** argv) {
  zorvik::error_log::open("error.log");
  QApplication app(argc, argv);
  zorvik::app::EntryMenu entry_menu;
  app.installEventFilter(&entry_menu);
  zorvik::app::MainWindow window;
  window.show();
  return app.exec();
}
