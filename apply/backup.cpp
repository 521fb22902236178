#include "backup.h"

#include "fileops.h"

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
    return CopyFileReplace(settingsFile, BackupFileName(stem), error);
}
