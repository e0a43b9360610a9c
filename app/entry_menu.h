// The cut/copy/paste menu of every single-line entry field, and Ctrl+A.
//
// One EntryMenu is installed on the application as an event filter. A right click on
// any QLineEdit points the menu's entries at that field and pops it up at the pointer;
// Ctrl with the Latin key A selects the field's whole text 50 ms later.
#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QLineEdit;
class QMenu;

namespace zorvik::app {

class EntryMenu : public QObject {
  Q_OBJECT
 public:
  explicit EntryMenu(QObject* parent = nullptr);
  ~EntryMenu() override;

  // The menu, with its entries "Вырезать", "Копировать", "Вставить", a separator and
  // "Выбрать все" acting on `field`.
  QMenu* menu_for(QLineEdit* field);
  QMenu* menu() const { return menu_; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMenu* menu_;
  QPointer<QLineEdit> target_;
};

}  // namespace zorvik::app
