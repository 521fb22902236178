// Folder entries on Linux and the other POSIX systems: names are read as bytes, so a name that
// is not valid text is seen (and refused by the caller) instead of being dropped.

#include "plan/folderentries.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

QString shownBytes(const QByteArray& raw)
{
    QString shown;
    for (const char byte : raw) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c >= 0x20 && c < 0x7F)
            shown += QLatin1Char(char(c));
        else
            shown += QStringLiteral("\\x") + QString::number(uint(c), 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return shown;
}

} // namespace

bool ReadFolderEntries(const QString& folder, QVector<FolderEntry>* entries)
{
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return false;
    const int fd = ::dirfd(dir);
    while (const dirent* item = ::readdir(dir)) {
        const QByteArray raw(item->d_name);
        if (raw == "." || raw == "..")
            continue;
        FolderEntry entry;
        entry.name = QFile::decodeName(raw);
        entry.validName = QFile::encodeName(entry.name) == raw;
        entry.shownName = entry.validName ? entry.name : shownBytes(raw);
        struct stat st;
        if (::fstatat(fd, raw.constData(), &st, 0) != 0) {
            entry.type = FolderEntry::Unreadable;
        } else if (S_ISREG(st.st_mode)) {
            entry.type = FolderEntry::Regular;
            entry.size = qint64(st.st_size);
#if defined(__APPLE__)
            entry.modifiedMs = qint64(st.st_mtimespec.tv_sec) * 1000 + st.st_mtimespec.tv_nsec / 1000000;
#else
            entry.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
#endif
        } else if (S_ISDIR(st.st_mode)) {
            entry.type = FolderEntry::Folder;
        } else {
            entry.type = FolderEntry::Other;
        }
        entries->append(entry);
    }
    ::closedir(dir);
    return true;
}
