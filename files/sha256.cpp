#include "files/sha256.h"

#include "files/platform.h"

#include <QCryptographicHash>
#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace {

#ifdef FOLIANT_OPENSSL_LIBRARY
// OpenSSL's plain SHA-256 functions, from its library loaded at the first hash: most runs hash
// nothing, and loading it at start would cost every run a few milliseconds. They take the
// processor's SHA instructions as its EVP interface does, without the set-up of EVP's digest
// providers, which costs a short run (a verify of a unit) more instructions than its hashing.
// Present in OpenSSL 1.1 and 3.
struct OpenSsl {
    // Room for OpenSSL's SHA256_CTX (112 bytes in 1.1 and 3), which its headers leave out where
    // the functions are built as deprecated.
    struct alignas(16) Context {
        unsigned char bytes[256];
    };
    using Init = int (*)(Context* context);
    using Update = int (*)(Context* context, const void* data, size_t size);
    using Final = int (*)(unsigned char* digest, Context* context);

    Init init = nullptr;
    Update update = nullptr;
    Final finish = nullptr;
    bool ready() const { return init && update && finish; }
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
        take(library, "SHA256_Init", &lib.init);
        take(library, "SHA256_Update", &lib.update);
        take(library, "SHA256_Final", &lib.finish);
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
    std::unique_ptr<char[]> buffer; // for ofFile() and ofFileIn(), taken at their first file
#ifdef FOLIANT_OPENSSL_LIBRARY
    const OpenSsl& ssl = openSsl();
    OpenSsl::Context context;
    bool useSsl = ssl.ready() && ssl.init(&context) == 1;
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
    if (s.useSsl) {
        s.ssl.update(&s.context, data, size_t(size));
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
    if (s.useSsl) {
        QByteArray digest(32, Qt::Uninitialized);
        s.ssl.finish(reinterpret_cast<unsigned char*>(digest.data()), &s.context);
        s.ssl.init(&s.context);
        return digest;
    }
#endif
    const QByteArray digest = s.qt.result();
    s.qt.reset();
    return digest;
}

char* Sha256::readBuffer()
{
    State& s = state();
    if (!s.buffer)
        s.buffer.reset(new char[size_t(ReadBlock)]);
    return s.buffer.get();
}

// The digest of the file just read, when it was read whole; the hash starts afresh either way.
bool Sha256::finish(bool read, QByteArray* digest)
{
    const QByteArray hash = result();
    if (read)
        *digest = hash;
    return read;
}

bool Sha256::ofFile(const QString& path, QByteArray* digest, QString* error)
{
    return finish(PlatformReadFileThrough(path, readBuffer(), ReadBlock,
                                          [this](const char* data, qint64 size) { addData(data, size); }, error),
                  digest);
}

bool Sha256::ofFileIn(const PlatformFolderReader& folder, const QString& name, QByteArray* digest, QString* error)
{
    return finish(folder.readFileThrough(name, readBuffer(), ReadBlock,
                                         [this](const char* data, qint64 size) { addData(data, size); }, error),
                  digest);
}

bool Sha256OfFile(const QString& path, QByteArray* digest, QString* error)
{
    Sha256 hash;
    return hash.ofFile(path, digest, error);
}

QVector<FileDigest> Sha256OfFilesIn(const QString& folder, const QStringList& names)
{
    QVector<FileDigest> digests(names.size());
    FileDigest* const out = digests.data(); // written by every thread, each file by one
    const PlatformFolderReader reader(folder);
    std::atomic<int> next{0};
    const auto hashFiles = [&] {
        Sha256 hash; // one per thread, for every file it takes in turn
        for (int i = next++; i < names.size(); i = next++)
            out[i].read = hash.ofFileIn(reader, names.at(i), &out[i].digest, &out[i].error);
    };
    // A thread is worth starting for a few dozen small files; this thread takes files too.
    constexpr int FilesPerThread = 32;
    const int threads = qBound(1, qMin(QThread::idealThreadCount(), int(names.size() / FilesPerThread)), 16);
    QThreadPool pool;
    if (threads > 1)
        pool.setMaxThreadCount(threads - 1);
    for (int t = 1; t < threads; ++t)
        pool.start(hashFiles);
    hashFiles();
    pool.waitForDone();
    return digests;
}
