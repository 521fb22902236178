#include "plan/sourcefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

QStringList ListSourceFiles(const QString& front, const QString& ext, QHash<QString, SourceFileInfo>* info)
{
    const QStringList masks = (QStringLiteral("*.") + ext).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // "A;B" lists both folders; an empty text lists the working folder.
    const QStringList folders = front.isEmpty() ? QStringList{QString()}
                                                : front.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList entries;
    for (const QString& folder : folders) {
        // An empty folder text lists the working folder, with bare names.
        const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
        if (!dir.exists())
            continue;
        // Without QDir::CaseSensitive the masks match regardless of letter case.
        const QFileInfoList files = dir.entryInfoList(masks, QDir::Files | QDir::Hidden | QDir::System,
                                                      QDir::Unsorted);
        const QString prefix = folder.isEmpty() ? QString() : folder + QDir::separator();
        for (const QFileInfo& file : files) {
            entries.append(prefix + file.fileName());
            if (info) {
                SourceFileInfo i;
                i.size = file.size();
                i.modifiedMs = file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
                info->insert(entries.last(), i);
            }
        }
    }
    return entries;
}
