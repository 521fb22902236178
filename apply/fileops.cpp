#include "fileops.h"

#include "platform.h"
#include "sha256.h"

#include <QByteArray>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

// A fresh name beside `target` for the copy that is still being written:
// ".<name>.foliant-part-XXXXXXXX", or without the name when that would be too long.
QString partName(const QString& target)
{
    const QFileInfo info(target);
    const QString suffix = QStringLiteral(".foliant-part-")
        + QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0'));
    QString name = info.fileName();
    if (name.toUtf8().size() + suffix.size() + 1 > 255)
        name.clear();
    const QString folder = info.path();
    const QString file = QLatin1Char('.') + name + suffix;
    return folder.endsWith(QLatin1Char('/')) ? folder + file : folder + QLatin1Char('/') + file;
}

// Copies `source` completely (time set, size checked, flushed when asked) to a new part file
// beside `target`; *part is its name.
bool copyToPartFile(const QString& source, const QString& target, bool flush, QString* part)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        *part = partName(target);
        bool taken = false;
        if (PlatformCopyToNewFile(source, *part, flush, &taken))
            return true;
        if (!taken)
            return false;
    }
    return false;
}

// Moves to another file system: copy, check and flush, put the copy in place without replacing
// anything, and only then remove the source. Interrupted anywhere, the file still exists whole.
bool moveAcrossFileSystems(const QString& source, const QString& target)
{
    if (QFileInfo::exists(target)) // the final rename checks again; this spares the copy
        return false;
    QString part;
    if (!copyToPartFile(source, target, true, &part))
        return false;
    bool crossDevice = false;
    if (!PlatformRenameNoReplace(part, target, &crossDevice)) {
        PlatformRemoveFile(part);
        return false;
    }
    PlatformSyncFolder(QFileInfo(target).path());
    if (!PlatformRemoveFile(source)) {
        // The source cannot go: take the copy back so that nothing has changed.
        PlatformRemoveFile(target);
        return false;
    }
    return true;
}

} // namespace

bool MoveFileNoReplace(const QString& source, const QString& target)
{
    if (source.isEmpty() || target.isEmpty())
        return false;
    bool crossDevice = false;
    if (PlatformRenameNoReplace(source, target, &crossDevice))
        return true;
    return crossDevice && moveAcrossFileSystems(source, target);
}

bool CopyFileReplace(const QString& source, const QString& target)
{
    if (source.isEmpty() || target.isEmpty())
        return false;
    // The source stays, so a crash cannot lose the scan: the copy is not flushed, which keeps it
    // as fast as the system's own copy. It still never appears half-written under its name.
    QString part;
    if (!copyToPartFile(source, target, false, &part))
        return false;
    if (!PlatformRenameReplace(part, target)) {
        PlatformRemoveFile(part);
        return false;
    }
    return true;
}

bool WriteTextLinesAtomic(const QString& path, const QStringList& lines, QString* error)
{
    QByteArray data;
    for (const QString& line : lines) {
        data += line.toUtf8();
        data += "\r\n";
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool CopyFileReplaceHashing(const QString& source, const QString& target, QByteArray* sha256)
{
    if (source.isEmpty() || target.isEmpty())
        return false;
    Sha256 hash;
    const CopySink sink = [&hash](const char* data, qint64 size) { hash.addData(data, size); };
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString part = partName(target);
        bool taken = false;
        if (!PlatformCopyToNewFileThrough(source, part, false, &taken, sink)) {
            if (!taken)
                return false;
            hash.result(); // nothing was copied: start afresh
            continue;
        }
        if (!PlatformRenameReplace(part, target)) {
            PlatformRemoveFile(part);
            return false;
        }
        *sha256 = hash.result();
        return true;
    }
    return false;
}
