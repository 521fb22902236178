#pragma once
// One file job at a time per working folder. Rename, finishing and undoing a Rename (in the window
// and in foliant-cli) hold a lock on the file "foliant.lock" of the working folder while they
// work; a second job, from any process of any user, is refused at once and told who holds it.
//
// The lock is the system's: an advisory flock() on POSIX systems, a handle that shares no write
// access on Windows. The system drops it when the holder ends in whatever way (kill -9 included),
// so a lock file left behind never blocks anyone. The file is never opened through a link. Once
// the lock is taken the holder writes into the file who it is (user, program, process, since
// when); that text is all a refused job learns, and it is read as untrusted text.
//
// Rename, finishing and undoing take the lock themselves for their whole run (renameplan.h,
// resume.h, undo.h). A caller whose work spans more than one of them (prepare then rename, a
// queue of units, a question about the journal it read) holds the lock around them: a thread that
// already holds the lock of a folder gets it again at once, as a nested hold that lets nothing go
// when it ends. Any other thread, of this process or another, is refused.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class WorkLock {
public:
    WorkLock() = default;
    ~WorkLock(); // releases the lock
    WorkLock(const WorkLock&) = delete;
    WorkLock& operator=(const WorkLock&) = delete;

    // Takes the lock of `folder` (empty: the working folder). False when another job holds it, or
    // when the lock file cannot be used (a link, a folder, no room, no right to create it); then
    // *message says who holds it or why, in Russian, ready for the operator. True at once when this
    // thread holds that lock already (a nested hold, to be let go before the outer one).
    bool acquire(QString* message = nullptr, const QString& folder = QString());
    // Lets the lock go (the destructor does it too). The file stays, emptied of the holder's text.
    // A nested hold lets nothing go.
    void release();
    bool isHeld() const { return m_handle != -1 || m_nested; }

    // True when another job, in another process, holds the lock of `folder` right now; *message
    // then says who. A lock held by this process does not count. Never creates the lock file.
    static bool heldElsewhere(QString* message = nullptr, const QString& folder = QString());

    // "foliant.lock"
    static QString fileName();
    // What a refused job is told, from the text the holder wrote into the lock file.
    static QString holderMessage(const QByteArray& holderText);

private:
    qintptr m_handle = -1;
    bool m_nested = false; // this thread held the lock already when it was acquired
    QString m_path;
};

// The system's side of the lock, one implementation per platform (worklock_posix.cpp,
// worklock_win.cpp). Not for use outside WorkLock.
namespace worklockplatform {
enum class Outcome {
    Taken,   // *handle holds the lock
    Busy,    // someone else holds it; *holderText is what the holder wrote (possibly nothing)
    Missing, // no lock file (only when not asked to create it): nobody holds it
    Failed   // the file cannot be used as a lock; *error says why
};
// Opens `path` (creating it when `create`; read-only when not) without following a link, and
// tries to lock it without waiting.
Outcome TryLock(const QString& path, bool create, qintptr* handle, QByteArray* holderText, QString* error);
// Replaces the file's text by `text` (through the handle that holds the lock).
bool WriteHolder(qintptr handle, const QByteArray& text);
// Empties the file (when the handle can write) and closes the handle: the lock is released.
void Unlock(qintptr handle);
// The name of the user this process runs as.
QString UserName();
} // namespace worklockplatform
