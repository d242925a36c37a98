#pragma once
// Qt's own texts (the standard buttons of message boxes and dialogs) in
// Russian, like every other text of the programs.

class QCoreApplication;

namespace kvt {

/// Loads Qt's Russian translations (qtbase_ru from Qt's translations
/// directory, Debian package qt6-translations-l10n) into app, whatever the
/// user's locale says. Returns false when they are not installed; the standard
/// texts then stay English. Call once, after the application object exists.
bool InstallRussianQtTranslations(QCoreApplication& app);

}  // namespace kvt
