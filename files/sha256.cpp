#include "files/sha256.h"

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
    // OpenSSL 3's, declared here so that the headers of 1.1 build too: the digest looked up once
    // (a digest named by EVP_sha256() is looked up again at every start of a hash), and the start
    // of a hash that keeps what the context already holds.
    using Fetch = EVP_MD* (*)(void* libraryContext, const char* algorithm, const char* properties);
    using Init2 = int (*)(EVP_MD_CTX* context, const EVP_MD* digest, const void* parameters);

    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    Init2 init2 = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) finish = nullptr;
    const EVP_MD* sha256 = nullptr;
    bool ready() const { return newContext && freeContext && (init || init2) && update && finish && sha256; }
    // Starts a new hash in `context`.
    bool start(EVP_MD_CTX* context) const
    {
        return (init2 ? init2(context, sha256, nullptr) : init(context, sha256, nullptr)) == 1;
    }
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
        take(library, "EVP_DigestInit_ex", &lib.init);
        take(library, "EVP_DigestInit_ex2", &lib.init2);
        take(library, "EVP_DigestUpdate", &lib.update);
        take(library, "EVP_DigestFinal_ex", &lib.finish);
        OpenSsl::Fetch fetch = nullptr;
        take(library, "EVP_MD_fetch", &fetch);
        if (fetch) {
            lib.sha256 = fetch(nullptr, "SHA256", nullptr); // kept for the life of the process
        } else {
            decltype(&EVP_sha256) named = nullptr;
            take(library, "EVP_sha256", &named);
            lib.sha256 = named ? named() : nullptr;
        }
        return lib;
    }();
    return loaded;
}
#endif

// A block of a file's bytes on their way into the hash: large enough that a scan of a few
// megabytes takes a few reads, small enough to stay in the processor's cache.
constexpr qint64 ReadBlock = 256 * 1024;

} // namespace

// OpenSSL's hash when its library is there (it takes the processor's SHA instructions), Qt's own
// otherwise: both give the same digest.
struct Sha256::State {
    QCryptographicHash qt{QCryptographicHash::Sha256};
    std::unique_ptr<char[]> buffer; // for ofFile(), taken at its first file
#ifdef FOLIANT_OPENSSL_LIBRARY
    const OpenSsl& ssl = openSsl();
    EVP_MD_CTX* context = nullptr;
    State()
    {
        if (ssl.ready()) {
            context = ssl.newContext();
            if (context && !ssl.start(context)) {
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

// Made at the first use: a Sha256 that hashes nothing loads no library.
Sha256::State& Sha256::state()
{
    if (!d)
        d.reset(new State);
    return *d;
}

Sha256::Sha256() = default;
Sha256::~Sha256() = default;

void Sha256::addData(const char* data, qint64 size)
{
    State& s = state();
#ifdef FOLIANT_OPENSSL_LIBRARY
    if (s.context) {
        s.ssl.update(s.context, data, size_t(size));
        return;
    }
#endif
#if QT_VERSION >= QT_VERSION_CHECK(6, 3, 0)
    s.qt.addData(QByteArrayView(data, size));
#else
    s.qt.addData(data, int(size));
#endif
}

QByteArray Sha256::result()
{
    State& s = state();
#ifdef FOLIANT_OPENSSL_LIBRARY
    if (s.context) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        s.ssl.finish(s.context, digest, &length);
        s.ssl.start(s.context);
        return QByteArray(reinterpret_cast<const char*>(digest), int(length));
    }
#endif
    const QByteArray digest = s.qt.result();
    s.qt.reset();
    return digest;
}

bool Sha256::ofFile(const QString& path, QByteArray* digest, QString* error)
{
    State& s = state();
    if (!s.buffer)
        s.buffer.reset(new char[size_t(ReadBlock)]);
    const bool read = PlatformReadFileThrough(path, s.buffer.get(), ReadBlock,
                                              [this](const char* data, qint64 size) { addData(data, size); }, error);
    const QByteArray hash = result(); // afresh for the next file, also after a failed read
    if (read)
        *digest = hash;
    return read;
}

bool Sha256OfFile(const QString& path, QByteArray* digest, QString* error)
{
    Sha256 hash;
    return hash.ofFile(path, digest, error);
}
