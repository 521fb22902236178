#pragma once
// SHA-256 of a byte stream. Uses OpenSSL's SHA-256 when its library is there (it takes the
// processor's SHA instructions), else Qt's own implementation.

#include "files/platform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QThreadPool;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(const char* data, qint64 size);
    // The 32-byte digest; the hash starts afresh afterwards.
    QByteArray result();
    // The digest of a whole file, read once straight into this hash (which starts afresh
    // afterwards); false when the file cannot be read. One Sha256 serves every file of a run.
    bool ofFile(const QString& path, QByteArray* digest, QString* error = nullptr);
    // The same for the file `name` of the folder `folder` holds open (a link is refused).
    bool ofFileIn(const PlatformFolder& folder, const QString& name, QByteArray* digest,
                  QString* error = nullptr);

private:
    struct State;
    State& state();
    char* readBuffer();
    bool finish(bool read, QByteArray* digest);
    std::unique_ptr<State> d;
};

// The digest of a whole file, read once; false when it cannot be read.
bool Sha256OfFile(const QString& path, QByteArray* digest, QString* error = nullptr);

// One file's digest, or why it could not be read.
struct FileDigest {
    bool read = false;
    QByteArray digest; // when read
    QString error;     // when not: the system's reason
};

// Files of one folder hashed by their bare names (a link is refused, never followed) on other
// threads, a batch at a time, while the caller goes on: a run moves its next scans while the last
// ones are read. A file is handed over once it is in place; wait() gives every digest, in the
// order the files were handed over.
class FolderHashing {
public:
    // FileWorkThreads() threads, one fewer when the caller keeps one busy meanwhile
    // (`besideCaller`); `expected`: about how many files will be handed over.
    FolderHashing(const QString& folder, int expected, bool besideCaller);
    ~FolderHashing();
    FolderHashing(const FolderHashing&) = delete;
    FolderHashing& operator=(const FolderHashing&) = delete;

    void add(const QString& name);
    // Waits until every file handed over is read: their digests, in order.
    QVector<FileDigest> wait();

private:
    void startBatch();

    const PlatformFolder m_reader;
    QVector<FileDigest> m_digests; // sized ahead: the threads write into it while files are added
    QStringList m_batch;           // handed over, not yet started
    int m_added = 0;
    std::unique_ptr<QThreadPool> m_pool; // first to go: its threads end before what they use
};
