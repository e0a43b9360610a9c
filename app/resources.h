// Files shipped beside the program: the logo and the four text files.
#pragma once

#include <QString>

namespace zorvik::app {

// The folder the resources are read from: the installed data folder when the program
// runs from an installation (<prefix>/share/zorvik/resources beside <prefix>/bin),
// otherwise "resources" in the current working directory (a development run).
QString resource_dir();

// Whether the resources were found in an installation (the program runs installed).
bool running_installed();

// The sample workbooks and templates: the folder "samples" beside resource_dir()
// (/usr/share/zorvik/samples, or beside the program on Windows, or in the working
// directory of a development run).
QString samples_dir();

// `name` joined to resource_dir(). No existence check is made.
QString resource_path(const QString& name);

// The whole content of a resource text file as UTF-8, or a line saying that the file
// could not be read.
QString read_resource_text(const QString& name);

}  // namespace zorvik::app
