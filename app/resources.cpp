/*
 * Finds the folder the program's resources live in, preferring an installed layout found from the
 * program's own folder over the working directory, and builds paths and reads text from it. Each
 * call searches anew; nothing is cached.
 */
#include "app/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zorvik::app {

namespace {

// Installed, the resources lie in <prefix>/share/zorvik/resources beside <prefix>/bin
// (Linux), or in "resources" beside the program (Windows).
QString installed_dir() {
  // Without an application object the program's folder cannot be asked for, so this counts as not
  // installed and resource_dir falls back to the working directory.
  if (QCoreApplication::instance() == nullptr) return {};
  const QString program = QCoreApplication::applicationDirPath();
  for (const QString& candidate :
       {program + "/../share/zorvik/resources", program + "/resources"}) {
    QDir installed(candidate);
    if (installed.exists()) return installed.absolutePath();
  }
  return {};
}

}  // namespace

bool running_installed() {
  return !installed_dir().isEmpty();
}

QString resource_dir() {
  QString installed = installed_dir();
  if (!installed.isEmpty()) return installed;
  return QDir::current().absoluteFilePath("resources");
}

QString samples_dir() {
  // cleanPath folds the "/.." away, so the result is a plain sibling folder of the resources.
  return QDir::cleanPath(resource_dir() + "/../samples");
}

QString resource_path(const QString& name) {
  return QDir(resource_dir()).absoluteFilePath(name);
}

QString read_resource_text(const QString& name) {
  QFile file(resource_path(name));
  // On a failed open the returned text is that message, not an empty string.
  if (!file.open(QIODevice::ReadOnly))
    return QString("Не удалось открыть файл %1").arg(QFileInfo(file).absoluteFilePath());
  return QString::fromUtf8(file.readAll());
}

}  // namespace zorvik::app
