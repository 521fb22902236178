#pragma once
// The operating-system calls behind the file operations. One implementation per platform
// (platform_posix.cpp, platform_win.cpp); nothing else in files/ or apply/ calls the system
// directly.
// Every function reports success as a flag and, when asked, a short reason in `error`.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <functional>

// Renames `source` to `target` without ever replacing a file or folder of the target name.
// When the two lie on different file systems nothing is changed, *crossDevice is set to true
// and false is returned: the caller then copies.
bool PlatformRenameNoReplace(const QString& source, const QString& target, bool* crossDevice,
                             QString* error = nullptr);

// Renames `source` to `target` atomically, replacing a file of the target name (never a folder).
bool PlatformRenameReplace(const QString& source, const QString& target, QString* error = nullptr);

// How a new copy reaches the disk: not at all (the system writes it when it likes), started now
// and waited for later, once for many copies (PlatformFlushWritten), or waited for at once (needed
// before a source is removed).
enum class CopyFlush { None, StartWriteBack, Wait };

// Creates `target` (which must not exist yet) as a full copy of the regular file `source`,
// using the system's fast copy path, gives it the source's last-modified time and checks its
// size, then flushes it as `flush` says. When `target` already exists nothing is changed and
// *nameTaken is set to true. On any other failure the partly written `target` is removed again.
bool PlatformCopyToNewFile(const QString& source, const QString& target, CopyFlush flush, bool* nameTaken,
                           QString* error = nullptr);

// Flushes a folder's entries (a rename into it, a removal) to the disk, where the system needs that.
bool PlatformSyncFolder(const QString& folder, QString* error = nullptr);

// Waits until the copies written into `folder` with CopyFlush::StartWriteBack (`files`, their
// paths) and the folder's entries are on the disk: one wait for all of them where the system
// offers it (the whole file system's sync on Linux), else each file's flush in turn.
bool PlatformFlushWritten(const QString& folder, const QStringList& files, QString* error = nullptr);

// Removes one file (not a folder); a link is removed itself, never what it points to.
bool PlatformRemoveFile(const QString& path, QString* error = nullptr);

// Removes the folder `folder` when it is empty. A folder that holds anything stays: false, with
// *notEmpty set. A folder that is not there is a success.
bool PlatformRemoveEmptyFolder(const QString& folder, bool* notEmpty, QString* error = nullptr);

// What the file system says of one name, without following a link.
struct PlatformFileStat {
    bool exists = false;
    bool isFile = false;   // a regular file (not a link, not a folder)
    bool isFolder = false; // a folder (not a link to one)
    bool isLink = false;   // a symbolic link, a junction or another reparse point
    qint64 size = -1;
    qint64 modifiedMs = 0; // last-modified time, ms since the epoch (UTC)
    quint64 device = 0;    // with `node`: the identity of the file
    quint64 node = 0;
};
// False (with the system's reason) when the name could not be looked at; a name that does not
// exist is a success with `exists` false.
bool PlatformStatNoFollow(const QString& path, PlatformFileStat* stat, QString* error = nullptr);

// The most this program reads of a file it reads back (the journal, a manifest, an order file):
// 64 MB, far beyond any such file of the largest unit.
constexpr qint64 ReadBackLimit = qint64(64) << 20;
// Why a file over `limit` is not read: "файл больше 64 МБ …".
QString TooLargeToReadReason(qint64 limit);
// Why a name that is not a regular file (a FIFO, a device, a folder) is not read.
QString NotRegularFileReason();

// Reads the whole regular file `path`, at most `limit` bytes (a larger file is refused with
// TooLargeToReadReason()). The file is opened without waiting: a FIFO or a device of that name is
// refused, never waited on nor read. A link of that name is refused, never followed.
bool PlatformReadFileNoFollow(const QString& path, QByteArray* data, QString* error = nullptr,
                              qint64 limit = ReadBackLimit);
// The same for a file the operator names (an order file): a link is followed to its file.
bool PlatformReadRegularFile(const QString& path, QByteArray* data, QString* error = nullptr,
                             qint64 limit = ReadBackLimit);

// For tests only: asked at each call to the system at these points (with the path it is about); a
// non-zero answer is taken as the system's error code of that call, which then fails. Open, Write,
// Rename, Remove, Stat and Read are asked before the call; Sync (a file's or a folder's flush)
// after it, as its result: a flush that is skipped is never asked, and one whose result is ignored
// shows.
enum class FaultPoint { Open, Write, Sync, Rename, Remove, Stat, Read };
using PlatformFaultHook = int (*)(FaultPoint point, const QString& path);
extern PlatformFaultHook PlatformFaultTestHook;
// The error a test injects at `point` for `path`, 0 for none.
inline int InjectedFault(FaultPoint point, const QString& path)
{
    return PlatformFaultTestHook ? PlatformFaultTestHook(point, path) : 0;
}

// Creates `path` (which must not exist yet; else *nameTaken is set) holding exactly `data`: every
// write checked, flushed to the disk, closed. On failure the partly written file is removed.
// *created tells whether the file could be created at all.
bool PlatformWriteNewFile(const QString& path, const QByteArray& data, bool* nameTaken,
                          QString* error = nullptr, bool* created = nullptr);

// Rewrites the existing file `path` in place so that it holds exactly `data`, flushed to the disk.
bool PlatformOverwriteFile(const QString& path, const QByteArray& data, QString* error = nullptr);

// For tests only: called by PlatformCopyToNewFile with the new file once the data is in it
// (before it is checked), and once it has been flushed to the disk. A test may change the file
// to make the copy short, or note the order of the steps.
enum class CopyStage { DataWritten, Flushed };
using PlatformCopyHook = void (*)(CopyStage stage, const QString& target);
extern PlatformCopyHook PlatformCopyTestHook;

// Receives every block of a copy as it passes, in order (for a hash of the copied bytes).
using CopySink = std::function<void(const char* data, qint64 size)>;

// As PlatformCopyToNewFile, but the bytes go through this process in a read/write loop and every
// block read is handed to `sink` before it is written: what the sink saw is what the copy holds.
bool PlatformCopyToNewFileThrough(const QString& source, const QString& target, CopyFlush flush,
                                  bool* nameTaken, const CopySink& sink, QString* error = nullptr);

// Reads the regular file `path` (a link is followed to its file) from its start to its end in
// blocks of `buffer`, each handed to `sink` in order. A name that is not a regular file (a FIFO,
// a device, a folder) is refused, never waited on nor read.
bool PlatformReadFileThrough(const QString& path, char* buffer, qint64 bufferSize, const CopySink& sink,
                             QString* error = nullptr);

// True when `tail`, the last bytes of a file (the whole file when `whole`), ends with a line break
// and the line before that break is one of `lines`.
bool LastLineIsOneOf(const QByteArray& tail, bool whole, const QByteArrayList& lines);
// Appends `data` to the end of the existing regular file `path` (a link is refused, never followed)
// and flushes it to the disk, but only when the file's last line (the bytes after its second-last
// line break, without the last one) is one of `lastLines`: otherwise, or when there is no file of
// that name, nothing is written, *otherEnd is set and false returned. A failed write or flush is reported, and the file is cut
// back to its old length (a crash may still leave any first part of `data` at its end).
bool PlatformAppendAfterLine(const QString& path, const QByteArrayList& lastLines, const QByteArray& data,
                             bool* otherEnd, QString* error = nullptr);


// Whether the file systems of this system tell file names apart by letter case: those of Windows
// do not. Every comparison of paths and names of files goes by it (SamePathText, PathTextKey).
Qt::CaseSensitivity PlatformFileNameCase();

// A library of the system loaded when first needed (its file name, as the system's loader takes
// it), and a function of it by name; null when either is missing. The library stays loaded.
void* PlatformLoadLibrary(const char* fileName);
void* PlatformLibraryFunction(void* library, const char* name);

// A folder held open for the calls about the names in it, so that a run over thousands of its
// files neither spells out nor looks up the folder's path again for each. "" is the working folder.
// On Windows the folder's path is kept and each call names its file by the whole path. A folder
// that could not be opened is still usable: the calls then take the whole path as well (and fail
// as such a call fails).
class PlatformFolder {
public:
    explicit PlatformFolder(const QString& folder);
    ~PlatformFolder();
    PlatformFolder(const PlatformFolder&) = delete;
    PlatformFolder& operator=(const PlatformFolder&) = delete;
    const QString& path() const { return m_path; }
    // The path of `name` in the folder ("FRONT/IMG_1.JPG", a bare name for the working folder).
    QString pathOf(QStringView name) const
    {
        QString path;
        path.reserve(m_path.size() + 1 + name.size());
        path += m_path;
        if (!m_path.isEmpty() && !m_path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path.append(name.data(), int(name.size()));
        return path;
    }

private:
    friend bool PlatformStatNoFollowAt(const PlatformFolder&, QStringView, PlatformFileStat*, QString*);
    friend bool PlatformRenameNoReplaceAt(const PlatformFolder&, QStringView, const PlatformFolder&, QStringView,
                                          bool*, QString*);
    friend bool PlatformReadFileThroughAt(const PlatformFolder&, const QString&, char*, qint64, const CopySink&,
                                          QString*);
    QString m_path;
    int m_fd = -1; // the open folder where the system has calls relative to one
};
// PlatformStatNoFollow and PlatformRenameNoReplace of names in open folders (the fault hook is
// asked with the whole paths).
bool PlatformStatNoFollowAt(const PlatformFolder& folder, QStringView name, PlatformFileStat* stat,
                            QString* error = nullptr);
bool PlatformRenameNoReplaceAt(const PlatformFolder& from, QStringView name, const PlatformFolder& to,
                               QStringView newName, bool* crossDevice, QString* error = nullptr);
// As PlatformReadFileThrough for the file `name` of the open folder, but a link of that name is
// refused (the system's reason), never followed. Safe on several threads at once.
bool PlatformReadFileThroughAt(const PlatformFolder& folder, const QString& name, char* buffer, qint64 bufferSize,
                               const CopySink& sink, QString* error = nullptr);
