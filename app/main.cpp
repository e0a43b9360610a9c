// zorvik: the window.
#include <QApplication>
#include <QIcon>
#include <QTemporaryDir>

#include "app/app_setup.h"
#include "app/entry_menu.h"
#include "app/main_window.h"
#include "app/resources.h"
#include "base/fs.h"
#include "run/error_log.h"

// Sets the application's name, desktop name and icon. no_settings is held until main returns. The
// error log opens at a path that depends on running_installed(). The entry menu filters events
// application-wide before the main window is shown.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("zorvik");
  QApplication::setDesktopFileName("zorvik");
  QApplication::setWindowIcon(QIcon(zorvik::app::resource_path("logo.png")));
  auto no_settings = zorvik::app::keep_no_settings();
  zorvik::app::install_qt_translations(app);
  const QString log = zorvik::app::error_log_path(zorvik::app::running_installed());
  zorvik::error_log::open(zorvik::path_from_utf8(log.toStdString()));
  zorvik::app::EntryMenu entry_menu;
  app.installEventFilter(&entry_menu);
  zorvik::app::MainWindow window;
  window.show();
  return app.exec();
}
