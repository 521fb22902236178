#pragma once
// The one way this program writes a whole file: the settings, the certifying sheet, the manifest,
// the rename journal, the copy of a scan and the settings backup all go through here. QtCore
// only (the settings store uses it too).
//
// The new content goes to a part file beside the target (".<name>.foliant-part"), every write
// is checked, the part is flushed to the disk and only then renamed over the target. On any
// failure the part is removed, the old target stays as it was, and *error holds the system's
// reason. A part file left behind by a crash is the program's own and is removed by the next
// write of the same target.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// The part file of a target: ".<name>.foliant-part" beside it (a hash of the name in place of the
// name when that would be too long for the file system).
QString PartFileName(const QString& target);

// Writes `data` as the whole content of `path`, replacing a file of that name. With
// `inPlaceFallback`, when the folder refuses a new file (no permission, no free entries) but the
// target exists and can be written, the target is rewritten in place; should that fail, its old
// content is put back.
bool WriteWholeFile(const QString& path, const QByteArray& data, QString* error = nullptr,
                    bool inPlaceFallback = false);

// The name earlier versions wrote the journal with: WriteWholeFile without the fallback.
bool WriteFileDurably(const QString& path, const QByteArray& data, QString* error = nullptr);

// Copies the regular file `source` as the whole content of `target`, with the source's
// last-modified time. `replace`: a file of the target name is replaced; otherwise the copy fails
// when the target exists (and never replaces it). `flush`: the copy is on the disk before it
// takes the target name (needed when the source is removed next).
bool CopyWholeFile(const QString& source, const QString& target, bool replace, bool flush,
                   QString* error = nullptr);

// As CopyWholeFile, but the bytes pass through this process and every block is handed to `sink`
// before it is written (a hash of exactly what the copy holds).
bool CopyWholeFileThrough(const QString& source, const QString& target, bool replace, bool flush,
                          const std::function<void(const char* data, qint64 size)>& sink,
                          QString* error = nullptr);

// For tests only: called with the folder each time a whole-file write syncs it, just before.
using FolderSyncHook = void (*)(const QString& folder);
extern FolderSyncHook FolderSyncTestHook;

// While one is alive on this thread, a copy whose source stays (`flush` false) is not waited for
// one by one: its write-back is started, and the batch waits once for all of them and syncs each
// folder they went to when it finishes. A copy that is flushed because its source is removed next
// still syncs its folder at once. Folders changed otherwise (moves) are added to it.
class FolderSyncBatch {
public:
    FolderSyncBatch();
    ~FolderSyncBatch();
    FolderSyncBatch(const FolderSyncBatch&) = delete;
    FolderSyncBatch& operator=(const FolderSyncBatch&) = delete;
    // A folder whose entries changed (a file moved into or out of it, removed, a folder made).
    void addFolder(const QString& folder);
    // A file written earlier that may not be on the disk yet (a copy of a run cut short).
    void addFile(const QString& path);
    // Flushes the copies and syncs the folders noted so far (also done when the batch ends).
    // False at the first that fails, with the folder and the system's reason in *error.
    bool finish(QString* error = nullptr);

private:
    int indexOf(const QString& folder);
    QStringList m_folders;
    QVector<QStringList> m_files; // for each folder, the copies in it to flush
    FolderSyncBatch* m_outer;
};
