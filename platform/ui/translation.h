// The Bokmål translation of Qt's own texts (context menus, scroll bars, the colour dialog, dialog buttons).
#pragma once

namespace ui {

// Installs the translation on the application before any window is built. It lies in
// share/kesp/translations beside the program's bin directory, as installed and in the build tree alike.
// False when it was not found.
bool InstallTranslation();

}  // namespace ui
