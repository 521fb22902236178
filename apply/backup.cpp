#include "backup.h"

#include "fileops.h"

#include <QFileInfo>

QString BackupFileName(const QString& stem)
{
    return stem + QStringLiteral(".ini");
}

bool BackupSettings(const QString& settingsFile, const QString& stem)
{
    if (settingsFile.isEmpty() || !QFileInfo(settingsFile).isFile())
        return false;
    return CopyFileReplace(settingsFile, BackupFileName(stem));
}
