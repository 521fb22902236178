#include "files/sha256.h"

#include <QFile>

#include "files/platform.h"

#include <QCryptographicHash>

#ifdef FOLIANT_OPENSSL_LIBRARY
#include <openssl/evp.h>
#endif

namespace {

#ifdef FOLIANT_OPENSSL_LIBRARY
// OpenSSL's digest functions, from its library loaded at the first hash: most runs hash nothing,
// and loading it at start would cost every run a few milliseconds.
struct OpenSsl {
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) finish = nullptr;
    bool ready() const { return newContext && freeContext && sha256 && init && update && finish; }
};

template <typename F>
void take(void* library, const char* name, F* function)
{
    *function = reinterpret_cast<F>(PlatformLibraryFunction(library, name));
}

const OpenSsl& openSsl()
{
    static const OpenSsl loaded = [] {
        OpenSsl lib;
        void* const library = PlatformLoadLibrary(FOLIANT_OPENSSL_LIBRARY);
        take(library, "EVP_MD_CTX_new", &lib.newContext);
        take(library, "EVP_MD_CTX_free", &lib.freeContext);
        take(library, "EVP_sha256", &lib.sha256);
        take(library, "EVP_DigestInit_ex", &lib.init);
        take(library, "EVP_DigestUpdate", &lib.update);
        take(library, "EVP_DigestFinal_ex", &lib.finish);
        return lib;
    }();
    return loaded;
}
#endif

} // namespace

// OpenSSL's hash when its library is there (it takes the processor's SHA instructions), Qt's own
// otherwise: both give the same digest.
struct Sha256::State {
    QCryptographicHash qt{QCryptographicHash::Sha256};
#ifdef FOLIANT_OPENSSL_LIBRARY
    const OpenSsl& ssl = openSsl();
    EVP_MD_CTX* context = nullptr;
    State()
    {
        if (ssl.ready()) {
            context = ssl.newContext();
            if (context && ssl.init(context, ssl.sha256(), nullptr) != 1) {
                ssl.freeContext(context);
                context = nullptr;
            }
        }
    }
    ~State()
    {
        if (context)
            ssl.freeContext(context);
    }
#endif
};

Sha256::Sha256() : d(new State) {}
Sha256::~Sha256() = default;

void Sha256::addData(const char* data, qint64 size)
{
#ifdef FOLIANT_OPENSSL_LIBRARY
    if (d->context) {
        d->ssl.update(d->context, data, size_t(size));
        return;
    }
#endif
#if QT_VERSION >= QT_VERSION_CHECK(6, 3, 0)
    d->qt.addData(QByteArrayView(data, size));
#else
    d->qt.addData(data, int(size));
#endif
}

QByteArray Sha256::result()
{
#ifdef FOLIANT_OPENSSL_LIBRARY
    if (d->context) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        d->ssl.finish(d->context, digest, &length);
        d->ssl.init(d->context, d->ssl.sha256(), nullptr);
        return QByteArray(reinterpret_cast<const char*>(digest), int(length));
    }
#endif
    const QByteArray digest = d->qt.result();
    d->qt.reset();
    return digest;
}

bool Sha256OfFile(const QString& path, QByteArray* digest, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    Sha256 hash;
    // A buffer the size of the file, between 64 KB and 1 MB: a run hashes thousands of small
    // scans, and a megabyte taken and given back for each would cost two system calls per scan.
    QByteArray buffer(int(qBound(qint64(64 * 1024), file.size() + 1, qint64(1 << 20))), Qt::Uninitialized);
    for (;;) {
        const int injected = InjectedFault(FaultPoint::Read, path);
        const qint64 n = injected ? -1 : file.read(buffer.data(), buffer.size());
        if (n < 0) {
            if (error)
                *error = injected ? qt_error_string(injected) : file.errorString();
            return false;
        }
        if (n == 0)
            break;
        hash.addData(buffer.constData(), n);
    }
    *digest = hash.result();
    return true;
}
