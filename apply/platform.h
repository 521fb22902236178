#pragma once
// The operating-system calls behind the file operations. One implementation per platform
// (platform_posix.cpp, platform_win.cpp); nothing else in apply/ calls the system directly.
// Every function reports success as a flag and, when asked, a short reason in `error`.

#include <QByteArray>
#include <QString>

#include <functional>

// Renames `source` to `target` without ever replacing a file or folder of the target name.
// When the two lie on different file systems nothing is changed, *crossDevice is set to true
// and false is returned: the caller then copies.
bool PlatformRenameNoReplace(const QString& source, const QString& target, bool* crossDevice,
                             QString* error = nullptr);

// Renames `source` to `target` atomically, replacing a file of the target name (never a folder).
bool PlatformRenameReplace(const QString& source, const QString& target, QString* error = nullptr);

// Creates `target` (which must not exist yet) as a full copy of the regular file `source`,
// using the system's fast copy path, gives it the source's last-modified time and checks its
// size; with `flush` it also waits until the copy is on the disk (needed before a source is
// removed). When `target` already exists nothing is changed and *nameTaken is set to true. On any
// other failure the partly written `target` is removed again.
bool PlatformCopyToNewFile(const QString& source, const QString& target, bool flush, bool* nameTaken,
                           QString* error = nullptr);

// Flushes a folder's entries (a rename into it) to the disk, where the system needs that.
bool PlatformSyncFolder(const QString& folder);

// Removes one file (not a folder).
bool PlatformRemoveFile(const QString& path);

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
bool PlatformCopyToNewFileThrough(const QString& source, const QString& target, bool flush,
                                  bool* nameTaken, const CopySink& sink, QString* error = nullptr);

// The rename journal. Writes `path` anew with `data` and waits until it is on the disk (one
// flush): a journal cut short by a crash lacks its closing record and is known as such.
bool WriteFileDurably(const QString& path, const QByteArray& data, QString* error = nullptr);
// Appends `data` to the existing file `path` (handed to the system, not waited for).
bool AppendFile(const QString& path, const QByteArray& data, QString* error = nullptr);
