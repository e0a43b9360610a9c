/*
 * Start-up helpers used before the main window exists: picking the locale and loading Qt's own
 * translations for it, finding where the error log goes, and sending QSettings user files to a
 * temporary folder. The helpers share no state. install_qt_translations calls program_locale and
 * also makes that locale the application default.
 */
#include "app/app_setup.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QOperatingSystemVersion>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

namespace zorvik::app {
namespace {

// The first of the variables that decide the messages' language, as the C library
// reads them.
QString locale_variable() {
  // The first non-empty variable wins. For example, LC_ALL=C together with LANG=ru_RU.UTF-8 gives
  // "C".
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    QString value = qEnvironmentVariable(name);
    if (!value.isEmpty()) return value;
  }
  return {};
}

}  // namespace

QLocale program_locale() {
  QString value = locale_variable();
  // An unset locale, "C", "C.UTF-8" or "POSIX" all map to Russian/Russia. A value such as
  // en_US.UTF-8 leads to QLocale::system().
  if (value.isEmpty() || value == "C" || value.startsWith("C.") || value == "POSIX")
    return QLocale(QLocale::Russian, QLocale::Russia);
  return QLocale::system();
}

bool install_qt_translations(QApplication& app) {
  QLocale locale = program_locale();
  QLocale::setDefault(locale);
  // The translator is parented to `app`, so it lives as long as the application. If loading fails,
  // it is deleted at once and nothing is installed.
  auto* translator = new QTranslator(&app);
  if (!translator->load(locale, "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QApplication::installTranslator(translator);
  return true;
}

QString error_log_path(bool installed) {
  if (!installed) return QDir::current().absoluteFilePath("error.log");
  // On Windows, LOCALAPPDATA is used, falling back to home/AppData/Local when it is unset. The
  // folder is created, and the path is returned with native separators.
  if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows) {
    QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (local.isEmpty()) local = QDir::homePath() + "/AppData/Local";
    QString folder = QDir::fromNativeSeparators(local) + "/Zorvik";
    QDir().mkpath(folder);
    return QDir::toNativeSeparators(folder + "/error.log");
  }
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  // XDG_STATE_HOME counts only when it is an absolute path; a relative value falls back to
  // ~/.local/state.
  if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + "/.local/state";
  QString folder = state + "/zorvik";
  QDir().mkpath(folder);
  return folder + "/error.log";
}

std::unique_ptr<QTemporaryDir> keep_no_settings() {
  auto scratch = std::make_unique<QTemporaryDir>();
  // If the temporary folder could not be created, the settings paths are left unchanged, but the
  // object is still returned. The caller must keep it alive, because destroying it removes the
  // folder.
  if (scratch->isValid()) {
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(format, QSettings::UserScope, scratch->path());
  }
  return scratch;
}

}  // namespace zorvik::app
