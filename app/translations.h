#pragma once
// Qt's own texts (the folder dialog's buttons, an edit's context menu) in Russian.

class QCoreApplication;

// Installs Qt's Russian translations: from the resource folder ":/i18n/" when the program
// carries them, else from Qt's translations folder. False when none were found.
bool InstallQtTranslations(QCoreApplication& app);
