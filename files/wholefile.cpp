#include "wholefile.h"

#include "platform.h"

#include <QCryptographicHash>
#include <QDir>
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

QString shownFolder(const QString& folder)
{
    return QDir::toNativeSeparators(QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).absoluteFilePath());
}

bool syncFolder(const QString& folder, QString* error)
{
    if (FolderSyncTestHook)
        FolderSyncTestHook(folder);
    QString reason;
    if (PlatformSyncFolder(folder, &reason))
        return true;
    if (error)
        *error = QStringLiteral("папка %1 не сброшена на диск: %2").arg(shownFolder(folder), reason);
    return false;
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

int FolderSyncBatch::indexOf(const QString& folder)
{
    // Most lines of a run share their folders: the last one added is looked at first.
    if (!m_folders.isEmpty() && m_folders.constLast() == folder)
        return int(m_folders.size()) - 1;
    int at = int(m_folders.indexOf(folder));
    if (at < 0) {
        m_folders.append(folder);
        m_files.append(QStringList());
        at = int(m_folders.size()) - 1;
    }
    return at;
}

void FolderSyncBatch::addFolder(const QString& folder)
{
    indexOf(folder);
}

void FolderSyncBatch::addFile(const QString& path)
{
    m_files[indexOf(QFileInfo(path).path())].append(path);
}

bool FolderSyncBatch::finish(QString* error)
{
    bool ok = true;
    for (int i = 0; i < m_folders.size() && ok; ++i) {
        const QString& folder = m_folders.at(i);
        if (m_files.at(i).isEmpty()) {
            ok = syncFolder(folder, error);
            continue;
        }
        if (FolderSyncTestHook)
            FolderSyncTestHook(folder);
        QString reason;
        ok = PlatformFlushWritten(folder, m_files.at(i), &reason);
        if (!ok && error)
            *error = QStringLiteral("файлы в папке %1 не сброшены на диск: %2").arg(shownFolder(folder), reason);
    }
    m_folders.clear();
    m_files.clear();
    return ok;
}

namespace {

QString reasonOr(const QString& reason, const QString& fallback)
{
    return reason.isEmpty() ? fallback : reason;
}

// Fills the part file of `target` with `fill` (which creates it; *taken when the name exists),
// then renames it over or onto the target and syncs its folder (with `deferred`, the batch of this
// thread flushes the file and its folder later, when there is one). The part is gone afterwards
// whatever happened; a new file whose folder could not be synced is removed again.
bool commitThroughPart(const QString& target, bool replace,
                       const std::function<bool(const QString& part, bool* taken, QString* error)>& fill,
                       QString* error, bool deferred = false)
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
    if (deferred && CurrentBatch) {
        CurrentBatch->addFile(target);
        return true;
    }
    if (syncFolder(QFileInfo(target).path(), error))
        return true;
    if (!replace)
        PlatformRemoveFile(target);
    return false;
}

// How a copy is flushed: at once when its source goes next, else by the batch of this thread.
CopyFlush copyFlush(bool flush)
{
    return flush ? CopyFlush::Wait : CurrentBatch ? CopyFlush::StartWriteBack : CopyFlush::None;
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
                                 return PlatformCopyToNewFile(source, part, copyFlush(flush), taken, why);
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
                                 return PlatformCopyToNewFileThrough(source, part, copyFlush(flush), taken, sink, why);
                             },
                             error, !flush);
}
