#pragma once
// SHA-256 of a byte stream. Uses OpenSSL's EVP interface when its library is there (it takes the
// processor's SHA instructions), else Qt's own implementation.

#include <QByteArray>
#include <QString>

#include <memory>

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

private:
    struct State;
    State& state();
    std::unique_ptr<State> d;
};

// The digest of a whole file, read once; false when it cannot be read.
bool Sha256OfFile(const QString& path, QByteArray* digest, QString* error = nullptr);
