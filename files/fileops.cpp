#include "fileops.h"

#include "platform.h"
#include "wholefile.h"
#include "sha256.h"

#include <QByteArray>
#include <QFileInfo>

namespace {

// Moves to another file system: copy, check and flush, put the copy in place without replacing
// anything, and only then remove the source. Interrupted anywhere, the file still exists whole.
bool moveAcrossFileSystems(const QString& source, const QString& target, QString* error)
{
    if (QFileInfo::exists(target)) { // the final rename checks again; this spares the copy
        if (error)
            *error = QStringLiteral("файл с таким именем уже есть");
        return false;
    }
    if (!CopyWholeFile(source, target, false, true, error))
        return false;
    if (!PlatformRemoveFile(source)) {
        // The source cannot go: take the copy back so that nothing has changed.
        if (error)
            *error = QStringLiteral("исходный файл не удаляется");
        PlatformRemoveFile(target);
        return false;
    }
    return true;
}

} // namespace

bool MoveFileNoReplace(const QString& source, const QString& target, QString* error)
{
    if (source.isEmpty() || target.isEmpty())
        return false;
    bool crossDevice = false;
    if (PlatformRenameNoReplace(source, target, &crossDevice, error))
        return true;
    return crossDevice && moveAcrossFileSystems(source, target, error);
}

bool MoveFileNoReplaceAt(const PlatformFolder& from, QStringView name, const PlatformFolder& to, QStringView newName,
                         QString* error)
{
    if (name.isEmpty() || newName.isEmpty())
        return false;
    bool crossDevice = false;
    if (PlatformRenameNoReplaceAt(from, name, to, newName, &crossDevice, error))
        return true;
    return crossDevice && moveAcrossFileSystems(from.pathOf(name), to.pathOf(newName), error);
}

bool CopyFileReplace(const QString& source, const QString& target, QString* error)
{
    // The source stays, so a crash cannot lose the scan: the copy is not flushed, which keeps it
    // as fast as the system's own copy. It still never appears half-written under its name.
    return CopyWholeFile(source, target, true, false, error);
}

QByteArray TextLinesFile(const QStringList& lines)
{
    QByteArray data;
    for (const QString& line : lines) {
        data += line.toUtf8();
        data += "\r\n";
    }
    return data;
}

bool WriteTextLinesAtomic(const QString& path, const QStringList& lines, QString* error)
{
    return WriteWholeFile(path, TextLinesFile(lines), error);
}

bool CopyFileReplaceHashing(const QString& source, const QString& target, QByteArray* sha256,
                            QString* error)
{
    Sha256 hash;
    if (!CopyWholeFileThrough(source, target, true, false,
                              [&hash](const char* data, qint64 size) { hash.addData(data, size); }, error))
        return false;
    *sha256 = hash.result();
    return true;
}

QString TooLargeToReadReason(qint64 limit)
{
    return QStringLiteral("файл больше %1 МБ: такой файл программа не читает").arg(limit >> 20);
}

QString NotRegularFileReason()
{
    return QStringLiteral("это не обычный файл (папка, канал или устройство)");
}

bool LastLineIsOneOf(const QByteArray& tail, bool whole, const QByteArrayList& lines)
{
    if (!tail.endsWith('\n'))
        return false;
    const qsizetype start = tail.size() < 2 ? 0 : tail.lastIndexOf('\n', tail.size() - 2) + 1;
    if (start == 0 && !whole)
        return false; // the line began before the tail: longer than any of `lines`
    return lines.contains(tail.mid(start, tail.size() - 1 - start));
}
