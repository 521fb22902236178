#pragma once
// SHA-256 of a byte stream. Uses OpenSSL's SHA-256 when its library is there (it takes the
// processor's SHA instructions), else Qt's own implementation.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class PlatformFolderReader;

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
    bool ofFileIn(const PlatformFolderReader& folder, const QString& name, QByteArray* digest,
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

// The digests of the files `names` of `folder`, by their bare names (a link is refused, never
// followed), each at its name's index. Many files are read and hashed a few at once, on at most
// as many threads as the processor has cores.
QVector<FileDigest> Sha256OfFilesIn(const QString& folder, const QStringList& names);
