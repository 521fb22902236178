// Folder entries on Linux and the other POSIX systems: names are read as bytes, so a name that
// is not valid text is seen (and refused by the caller) instead of being dropped.

#include "plan/folderentries.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <utility>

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

bool isAscii(const char* name)
{
    for (; *name; ++name) {
        if (static_cast<unsigned char>(*name) >= 0x80)
            return false;
    }
    return true;
}

// What the system says of one entry, the name already in the entry.
void statEntry(int folder, const char* raw, FolderEntry& entry)
{
    // One stat for the entry itself; a link is followed by a second one for what it points to.
    struct stat st;
    bool known = ::fstatat(folder, raw, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (known && S_ISLNK(st.st_mode)) {
        entry.link = true;
        known = ::fstatat(folder, raw, &st, 0) == 0;
    }
    if (!known) {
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
        const char* const raw = item->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
            continue;
        FolderEntry entry;
        if (isAscii(raw)) {
            // ASCII reads the same in every encoding: no round trip needed to know it is text
            entry.name = QString::fromLatin1(raw);
        } else {
            const QByteArray bytes(raw);
            entry.name = QFile::decodeName(bytes);
            entry.validName = QFile::encodeName(entry.name) == bytes;
        }
        entry.shownName = entry.validName ? entry.name : shownBytes(QByteArray(raw));
        statEntry(fd, raw, entry);
        entries->append(std::move(entry));
    }
    ::closedir(dir);
    return true;
}
