#include "files/sha256.h"

#include "files/platform.h"
#include "files/sharedwork.h"

#include <QCryptographicHash>
#include <QThreadPool>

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

bool Sha256::ofFileIn(const PlatformFolder& folder, const QString& name, QByteArray* digest, QString* error)
{
    return finish(PlatformReadFileThroughAt(folder, name, readBuffer(), ReadBlock,
                                            [this](const char* data, qint64 size) { addData(data, size); }, error),
                  digest);
}

bool Sha256OfFile(const QString& path, QByteArray* digest, QString* error)
{
    Sha256 hash;
    return hash.ofFile(path, digest, error);
}

namespace {

// A thread reads this many small files for each start: the hand-over costs little beside them.
constexpr int FilesPerBatch = 32;

} // namespace

FolderHashing::FolderHashing(const QString& folder, int expected, bool besideCaller)
    : m_reader(folder), m_digests(qMax(expected, 0)), m_pool(new QThreadPool)
{
    m_pool->setMaxThreadCount(qMax(1, FileWorkThreads() - (besideCaller ? 1 : 0)));
}

FolderHashing::~FolderHashing()
{
    // Left before wait() (a run stopped, a manifest found wrong): what has not started is dropped.
    m_pool->clear();
    m_pool->waitForDone();
}

void FolderHashing::add(const QString& name)
{
    if (m_added == m_digests.size()) {
        // More than expected: nothing is written into the digests while they grow.
        m_pool->waitForDone();
        m_digests.resize(qMax(2 * m_digests.size(), FilesPerBatch));
    }
    ++m_added;
    m_batch.append(name);
    if (m_batch.size() == FilesPerBatch)
        startBatch();
}

void FolderHashing::startBatch()
{
    if (m_batch.isEmpty())
        return;
    FileDigest* const out = m_digests.data() + (m_added - m_batch.size()); // each file's own slot
    const PlatformFolder* const reader = &m_reader;
    m_pool->start([reader, out, names = m_batch] {
        Sha256 hash; // one for the batch, every file in turn
        for (int i = 0; i < names.size(); ++i)
            out[i].read = hash.ofFileIn(*reader, names.at(i), &out[i].digest, &out[i].error);
    });
    m_batch.clear();
}

QVector<FileDigest> FolderHashing::wait()
{
    startBatch();
    m_pool->waitForDone();
    m_digests.resize(m_added);
    return m_digests;
}
