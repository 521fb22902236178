// Folder entries on Linux and the other POSIX systems: names are read as bytes, so a name that
// is not valid text is seen (and refused by the caller) instead of being dropped.

#include "plan/folderentries.h"
#include "files/sharedwork.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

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

// The kind of an entry from the listing alone, when the system told it: true when nothing more is
// needed (a link or an unknown kind is looked at by statEntry).
bool kindFromListing(const dirent* item, FolderEntry& entry)
{
#ifdef _DIRENT_HAVE_D_TYPE
    switch (item->d_type) {
    case DT_REG:
        entry.type = FolderEntry::Regular;
        return true;
    case DT_DIR:
        entry.type = FolderEntry::Folder;
        return true;
    case DT_LNK:
    case DT_UNKNOWN:
        return false;
    default:
        entry.type = FolderEntry::Other;
        return true;
    }
#else
    Q_UNUSED(item);
    Q_UNUSED(entry);
    return false;
#endif
}

// An entry whose kind, size or time is still to be asked of the system.
struct PendingStat {
    int index;       // in the entries
    std::string raw; // its name as the system gave it
};

// Asks the system of each pending entry, each answer written into its own entry; a large folder's
// entries by a few threads at once.
void statEntries(int folder, FolderEntry* entries, const std::vector<PendingStat>& pending)
{
    std::atomic<size_t> next{0};
    WorkWithHelpers(HelpersFor(qsizetype(pending.size())), [&](bool) {
        for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < pending.size();)
            statEntry(folder, pending[k].raw.c_str(), entries[pending[k].index]);
    });
}

} // namespace

FolderReadFaultHook FolderReadFaultTestHook = nullptr;

FolderRead ReadFolderEntries(const QString& folder, QVector<FolderEntry>* entries, QString* error,
                             FolderDetail detail)
{
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    const auto failed = [error](int code) {
        if (error)
            *error = qt_error_string(code);
        return FolderRead::Failed;
    };
    DIR* dir = nullptr;
    do {
        dir = ::opendir(path.constData());
    } while (!dir && errno == EINTR);
    if (!dir)
        return errno == ENOENT || errno == ENOTDIR ? FolderRead::Missing : failed(errno);
    const int fd = ::dirfd(dir);
    int read = 0;
    // The entries the listing does not tell enough of are looked at once the whole folder is read.
    std::vector<PendingStat> pending;
    for (;;) {
        // readdir() gives null both at the end and on an error: only errno tells them apart.
        errno = FolderReadFaultTestHook ? FolderReadFaultTestHook(folder, read) : 0;
        const dirent* const item = errno == 0 ? ::readdir(dir) : nullptr;
        if (!item) {
            const int code = errno;
            if (code == 0)
                statEntries(fd, entries->data(), pending);
            ::closedir(dir);
            return code == 0 ? FolderRead::Done : failed(code);
        }
        ++read;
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
        if (detail == FolderDetail::Full || !kindFromListing(item, entry))
            pending.push_back(PendingStat{int(entries->size()), std::string(raw)});
        entries->append(std::move(entry));
    }
}
