#include "wholefile.h"

#include "platform.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <functional>

PlatformCopyHook PlatformCopyTestHook = nullptr;
PlatformFaultHook PlatformFaultTestHook = nullptr;

QString PartFileName(const QString& target)
{
    const QFileInfo info(target);
    static const QString suffix = QStringLiteral(".foliant-part");
    QString name = info.fileName();
    if (name.toUtf8().size() + suffix.size() + 1 > 255) {
        name = QString::fromLatin1(
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    }
    const QString folder = info.path();
    const QString file = QLatin1Char('.') + name + suffix;
    return folder.endsWith(QLatin1Char('/')) ? folder + file : folder + QLatin1Char('/') + file;
}

FolderSyncHook FolderSyncTestHook = nullptr;

namespace {
thread_local FolderSyncBatch* CurrentBatch = nullptr;

void syncFolder(const QString& folder)
{
    if (FolderSyncTestHook)
        FolderSyncTestHook(folder);
    PlatformSyncFolder(folder);
}
} // namespace

FolderSyncBatch::FolderSyncBatch() : m_outer(CurrentBatch)
{
    CurrentBatch = this;
}

FolderSyncBatch::~FolderSyncBatch()
{
    finish();
    CurrentBatch = m_outer;
}

void FolderSyncBatch::finish()
{
    for (const QString& folder : m_folders)
        syncFolder(folder);
    m_folders.clear();
}

// True when the batch of this thread takes the sync of `folder` over.
bool DeferFolderSync(const QString& folder)
{
    if (!CurrentBatch)
        return false;
    if (!CurrentBatch->m_folders.contains(folder))
        CurrentBatch->m_folders.append(folder);
    return true;
}

namespace {

QString reasonOr(const QString& reason, const QString& fallback)
{
    return reason.isEmpty() ? fallback : reason;
}

// Fills the part file of `target` with `fill` (which creates it; *taken when the name exists),
// then renames it over or onto the target. The part is gone afterwards whatever happened.
bool commitThroughPart(const QString& target, bool replace,
                       const std::function<bool(const QString& part, bool* taken, QString* error)>& fill,
                       QString* error, bool deferSync = false)
{
    QString reason;
    const QString part = PartFileName(target);
    bool taken = false;
    bool filled = fill(part, &taken, &reason);
    if (!filled && taken) {
        // A part file of an interrupted earlier write: only this program uses the name.
        const QFileInfo stale(part);
        if (stale.isFile() && !stale.isSymLink() && PlatformRemoveFile(part))
            filled = fill(part, &taken, &reason);
    }
    if (!filled) {
        if (error)
            *error = reasonOr(reason, QStringLiteral("не удалось создать временный файл"));
        return false;
    }
    bool crossDevice = false;
    const bool renamed = replace ? PlatformRenameReplace(part, target, &reason)
                                 : PlatformRenameNoReplace(part, target, &crossDevice, &reason);
    if (!renamed) {
        PlatformRemoveFile(part);
        if (error)
            *error = reason;
        return false;
    }
    const QString folder = QFileInfo(target).path();
    if (!deferSync || !DeferFolderSync(folder))
        syncFolder(folder);
    return true;
}

bool readWhole(const QString& path, QByteArray* data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *data = file.readAll();
    return file.error() == QFileDevice::NoError;
}

} // namespace

bool WriteWholeFile(const QString& path, const QByteArray& data, QString* error, bool inPlaceFallback)
{
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("не задано имя файла");
        return false;
    }
    bool created = false;
    QString reason;
    if (commitThroughPart(path, true,
                          [&data, &created](const QString& part, bool* taken, QString* why) {
                              return PlatformWriteNewFile(part, data, taken, why, &created);
                          },
                          &reason))
        return true;

    // Only a folder that takes no new file at all calls for the fallback: a part file that could
    // not be written (a full disk) says the same of the file in place.
    const QFileInfo info(path);
    if (!inPlaceFallback || created || !info.isFile() || info.isSymLink()) {
        if (error)
            *error = reason;
        return false;
    }
    // The folder takes no new file, but the file itself may be writable: rewrite it in place,
    // keeping its old content to put back should that fail half-way.
    QByteArray old;
    if (!readWhole(path, &old)) {
        if (error)
            *error = reason;
        return false;
    }
    QString inPlaceReason;
    if (PlatformOverwriteFile(path, data, &inPlaceReason))
        return true;
    PlatformOverwriteFile(path, old);
    if (error)
        *error = inPlaceReason;
    return false;
}

bool WriteFileDurably(const QString& path, const QByteArray& data, QString* error)
{
    return WriteWholeFile(path, data, error);
}

bool CopyWholeFile(const QString& source, const QString& target, bool replace, bool flush, QString* error)
{
    if (source.isEmpty() || target.isEmpty()) {
        if (error)
            *error = QStringLiteral("не задано имя файла");
        return false;
    }
    return commitThroughPart(target, replace,
                             [&source, flush](const QString& part, bool* taken, QString* why) {
                                 return PlatformCopyToNewFile(source, part, flush, taken, why);
                             },
                             error, !flush);
}

bool CopyWholeFileThrough(const QString& source, const QString& target, bool replace, bool flush,
                          const std::function<void(const char* data, qint64 size)>& sink, QString* error)
{
    if (source.isEmpty() || target.isEmpty()) {
        if (error)
            *error = QStringLiteral("не задано имя файла");
        return false;
    }
    // A part name that is taken is found before a byte is read, so the sink sees one copy only.
    return commitThroughPart(target, replace,
                             [&source, flush, &sink](const QString& part, bool* taken, QString* why) {
                                 return PlatformCopyToNewFileThrough(source, part, flush, taken, sink, why);
                             },
                             error, !flush);
}
