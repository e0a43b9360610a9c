// What the program sets up once at start, before its window: the language of Qt's own
// dialogs, where its error log goes, and that it keeps no settings behind.
#pragma once

#include <QString>
#include <memory>

class QApplication;
class QLocale;
class QTemporaryDir;

namespace zorvik::app {

// The locale the program speaks: the system's, or Russian when none is set ("C",
// "POSIX" or nothing in LC_ALL, LC_MESSAGES and LANG).
QLocale program_locale();

// Loads Qt's own translations (buttons of message boxes, the file chooser) for
// program_locale() from Qt's translation folder and installs them in `app`. Returns
// false when no translation file was found (the dialogs stay in English).
bool install_qt_translations(QApplication& app);

// Where the error log is written: "error.log" in the working directory for a program
// run from the source tree, and $XDG_STATE_HOME/zorvik/error.log (by default
// ~/.local/state/zorvik/error.log, the folder made when missing) for an installed one.
QString error_log_path(bool installed);

// Sends the settings Qt's dialogs would store for the user (the folders visited in the
// file chooser) to a scratch folder that is removed when the returned object is
// destroyed, so the program leaves no history behind. Call before any dialog opens.
std::unique_ptr<QTemporaryDir> keep_no_settings();

}  // namespace zorvik::app
