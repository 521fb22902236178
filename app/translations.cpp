/*
 * Installs Qt's own Russian texts (the "qtbase" catalogue), trying the program's resources first
 * and Qt's installed translations folder second; the first translator that both loads and installs
 * is kept.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

QString QtTranslationsFolder()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

} // namespace

bool InstallQtTranslations(QCoreApplication& app)
{
    // The window speaks Russian whatever the system's language is.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QStringList folders{QStringLiteral(":/i18n/"), QtTranslationsFolder()};
    for (const QString& folder : folders) {
        // Owned by the application once installed; a translator that fails to load or install is
        // deleted before the next folder is tried.
        auto* translator = new QTranslator(&app);
        if (translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), folder)
            && app.installTranslator(translator)) {
            return true;
        }
        delete translator;
    }
    return false;
}
