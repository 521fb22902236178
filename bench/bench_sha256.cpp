// SHA-256 throughput on the same files: OpenSSL's EVP interface (what the program uses when the
// build has OpenSSL), Qt's QCryptographicHash, and the system's `sha256sum`. Each hashes the
// whole set once per iteration; the files are in the page cache, so the hash is what is timed.

#include "files/sha256.h"

#include <benchmark/benchmark.h>

#include "paired.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const int Files = 60;
// 60 files of 5 MiB (5,242,880 bytes) each, so 314,572,800 bytes are hashed per iteration, the
// figure each benchmark passes to SetBytesProcessed.
const int FileSize = 5 * 1024 * 1024;

// Writes the files once into a temporary folder that is removed with the Set; ok turns true only
// after every file is written in full, so a failed write leaves ok false.
struct Set {
    QTemporaryDir dir;
    QStringList paths;
    bool ok = false;
    Set()
    {
        if (!dir.isValid())
            return;
        QByteArray data(FileSize, Qt::Uninitialized);
        quint32 x = 2166136261u;
        // Each byte is the top eight bits of the recurrence's next state, so the content is the
        // same on every run.
        for (int i = 0; i < data.size(); ++i) {
            x = x * 1664525u + 1013904223u;
            data[i] = char(x >> 24);
        }
        for (int n = 0; n < Files; ++n) {
            const QString path = dir.filePath(QStringLiteral("scan_%1.JPG").arg(n));
            // Only the first byte differs between files: file n starts with byte n.
            data[0] = char(n);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
                return;
            paths << path;
        }
        ok = true;
    }
};

Set& files()
{
    // Built on the first call, before the timed loop of whichever benchmark runs first, and shared
    // by all three benchmarks.
    static Set set;
    return set;
}

void BM_Sha256Program(benchmark::State& state)
{
    if (!files().ok)
        return state.SkipWithError("no files");
    for (auto _ : state) {
        for (const QString& path : files().paths) {
            QByteArray digest;
            // A read failure ends the benchmark mid-loop, and it is reported as an error rather
            // than timed.
            if (!Sha256OfFile(path, &digest))
                return state.SkipWithError("read failed");
            benchmark::DoNotOptimize(digest);
        }
    }
    state.SetBytesProcessed(state.iterations() * qint64(Files) * FileSize);
}

void BM_Sha256QCryptographicHash(benchmark::State& state)
{
    if (!files().ok)
        return state.SkipWithError("no files");
    for (auto _ : state) {
        for (const QString& path : files().paths) {
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
                return state.SkipWithError("read failed");
            QByteArray digest = hash.result();
            benchmark::DoNotOptimize(digest);
        }
    }
    state.SetBytesProcessed(state.iterations() * qint64(Files) * FileSize);
}

void BM_Sha256sum(benchmark::State& state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
    if (!files().ok || program.isEmpty())
        return state.SkipWithError("no files or no sha256sum");
    for (auto _ : state) {
        QProcess process;
        // One process per iteration, with every path as an argument, so each iteration's time
        // includes starting sha256sum once.
        process.start(program, files().paths);
        // -1 waits with no timeout; a non-zero exit code also counts as a failure.
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            return state.SkipWithError("sha256sum failed");
    }
    state.SetBytesProcessed(state.iterations() * qint64(Files) * FileSize);
}

} // namespace

// Three iterations each; paired::Run adds five interleaved repetitions unless the command line
// sets repetitions itself.
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sha256Program)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sha256QCryptographicHash)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The rows are row, baseline, work 1 and goal "<= 1", which is printed beside the ratios; the
    // second row keeps the defaults, work 1 and goal "-".
    return paired::Run(argc, argv, {
        {"BM_Sha256Program", "BM_Sha256sum", 1, "<= 1"},
        {"BM_Sha256QCryptographicHash", "BM_Sha256sum"},
    });
}
