#include "app/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zorvik::app {

QString resource_dir() {
  if (QCoreApplication::instance() != nullptr) {
    QDir installed(QCoreApplication::applicationDirPath() + "/../share/zorvik/resources");
    if (installed.exists()) return installed.absolutePath();
  }
  return QDir::current().absoluteFilePath("resources");
}

QString resource_path(const QString& name) {
  return QDir(resource_dir()).absoluteFilePath(name);
}

QString read_resource_text(const QString& name) {
  QFile file(resource_path(name));
  if (!file.open(QIODevice::ReadOnly))
    return QString("Не удалось открыть файл %1").arg(QFileInfo(file).absoluteFilePath());
  return QString::fromUtf8(file.readAll());
}

}  // namespace zorvik::app
