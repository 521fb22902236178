/*
 * Computes SHA-256 digests incrementally, through OpenSSL's EVP calls when FOLIANT_HAVE_OPENSSL is
 * defined and through QCryptographicHash otherwise, with either back end kept in the State behind
 * Sha256's d pointer. Blocks are fed in by addData, and result returns the digest and starts a
 * fresh one, so one Sha256 can hash several inputs in turn. Sha256OfFile streams a whole file
 * through it.
 */
#include "apply/sha256.h"

#include <QFile>

#ifdef FOLIANT_HAVE_OPENSSL
#include <openssl/evp.h>

struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    State() { EVP_DigestInit_ex(context, EVP_sha256(), nullptr); }
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : d(new State) {}
Sha256::~Sha256() = default;

void Sha256::addData(const char* data, qint64 size)
{
    EVP_DigestUpdate(d->context, data, size_t(size));
}

QByteArray Sha256::result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(d->context, digest, &length);
    // Re-initialising right after finalising leaves the context ready for the next input.
    EVP_DigestInit_ex(d->context, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

#else
#include <QCryptographicHash>

struct Sha256::State {
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

Sha256::Sha256() : d(new State) {}
Sha256::~Sha256() = default;

void Sha256::addData(const char* data, qint64 size)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 3, 0)
    d->hash.addData(QByteArrayView(data, size));
#else
    d->hash.addData(data, int(size));
#endif
}

QByteArray Sha256::result()
{
    const QByteArray digest = d->hash.result();
    // Reset so the next addData begins a new digest, as in the OpenSSL branch.
    d->hash.reset();
    return digest;
}
#endif

bool Sha256OfFile(const QString& path, QByteArray* digest, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    Sha256 hash;
    // Reads in fixed 1 << 20 = 1,048,576-byte blocks, so memory use does not grow with the file's
    // size.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            if (error)
                *error = file.errorString();
            return false;
        }
        // End of file; an empty file gives the digest of zero bytes.
        if (n == 0)
            break;
        hash.addData(buffer.constData(), n);
    }
    *digest = hash.result();
    return true;
}
