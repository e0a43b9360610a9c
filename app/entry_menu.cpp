/*
 * The cut, copy, paste and select-all menu for single-line entry fields. One shared QMenu holds
 * four actions that act on target_, a QPointer set by menu_for. eventFilter sends a right click on
 * any QLineEdit through menu_for and pops the menu up at the pointer. Ctrl+A is consumed and
 * replaced by a select-all 50 ms later.
 */
#include "app/entry_menu.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace zorvik::app {

// menu_ has no parent, so the destructor deletes it. Each action uses `this` as its context
// object, and target_ becomes null when its field is destroyed, which is why every action checks
// it.
EntryMenu::EntryMenu(QObject* parent) : QObject(parent), menu_(new QMenu) {
  menu_->setTearOffEnabled(false);
  menu_->addAction("Вырезать", this, [this] {
    if (target_) target_->cut();
  });
  menu_->addAction("Копировать", this, [this] {
    if (target_) target_->copy();
  });
  menu_->addAction("Вставить", this, [this] {
    if (target_) target_->paste();
  });
  menu_->addSeparator();
  menu_->addAction("Выбрать все", this, [this] {
    if (target_) target_->selectAll();
  });
}

EntryMenu::~EntryMenu() {
  delete menu_;
}

QMenu* EntryMenu::menu_for(QLineEdit* field) {
  target_ = field;
  return menu_;
}

bool EntryMenu::eventFilter(QObject* watched, QEvent* event) {
  auto* field = qobject_cast<QLineEdit*>(watched);
  // Objects that are not QLineEdit pass through untouched.
  if (field == nullptr) return false;
  if (event->type() == QEvent::ContextMenu) {
    auto* context = static_cast<QContextMenuEvent*>(event);
    menu_for(field)->popup(context->globalPos());
    // Returning true consumes the event, so the field's own context menu does not appear as well.
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The modifiers must be exactly Control, so Ctrl+Shift+A is not handled here.
    if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
      // The field may be destroyed before the 50 ms pass. The guard and the timer's context object
      // both stop the call from reaching it.
      QPointer<QLineEdit> guarded(field);
      QTimer::singleShot(50, field, [guarded] {
        if (guarded) guarded->selectAll();
      });
      return true;
    }
  }
  return false;
}

}  // namespace zorvik::app
