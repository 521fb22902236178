#include "backup.h"

#include "files/fileops.h"
#include "plan/prepare.h"

#include <QFileInfo>

QString BackupFileName(const QString& stem)
{
    return stem + QStringLiteral(".ini");
}

bool BackupSettings(const QString& settingsFile, const QString& stem, QString* error)
{
    if (settingsFile.isEmpty() || !QFileInfo(settingsFile).isFile()) {
        if (error)
            *error = QStringLiteral("нет файла настроек");
        return false;
    }
    // The backup stays in the working folder: a stem that is a path would put it elsewhere.
    const QString badStem = NameStemProblem(stem);
    if (!badStem.isEmpty()) {
        if (error)
            *error = badStem;
        return false;
    }
    return CopyFileReplace(settingsFile, BackupFileName(stem), error);
}
