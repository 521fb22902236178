// Rename and copy of a whole plan against the bare system operations on the same files:
// - move mode: RenamePlan over 5,000 small files vs. a plain loop of the no-replace rename;
// - copy mode: RenamePlan over 200 files of 5 MB vs. `cp -p` (and, for scale, `cp -p` followed
//   by `sync` of the copies);
// - both again from the window offscreen: Rename pressed with its progress bar repainting;
// - the journal's cost: the move without it; the manifest's cost: the copy with it;
// - Prepare and a 5,000-file move from the window against foliant-cli doing the same.

#include "files/platform.h"
#include "apply/renameplan.h"
#include "foliantmain/dialogs.h"
#include "foliantmain/form1.h"
#include "plan/plan.h"

#include <benchmark/benchmark.h>

#include "paired.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Stem names the folder the files are moved or copied into and begins every new name. windowRename
// removes a folder of the same name, spelled out literally.
const QString Stem = QStringLiteral("АРХ_Д_12_3_45");
const int SmallFiles = 5000;
const int LargeFiles = 200;
// 200 files of 5 MB (5,242,880 bytes) make about 1 GB per copy iteration.
const int LargeSize = 5 * 1024 * 1024;

QString sourceName(int n)
{
    // Source paths are relative, so they resolve inside whatever current folder Scratch has set.
    return QStringLiteral("FRONT/IMG_%1.JPG").arg(n);
}

QString newName(int n)
{
    // n is padded with zeros to four digits, so n = 7 gives АРХ_Д_12_3_45_0007_1.JPG. The highest
    // count used here, 5000, still fits in four digits.
    return QStringLiteral("%1_%2_1.JPG").arg(Stem).arg(n, 4, 10, QLatin1Char('0'));
}

// makeFiles stops at the first file it cannot create or fully write. WriteOnly truncates, so files
// left from an earlier run are rewritten from the start.
bool makeFiles(int count, const QByteArray& content)
{
    if (!QDir().mkpath(QStringLiteral("FRONT")))
        return false;
    for (int n = 1; n <= count; ++n) {
        QFile file(sourceName(n));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
    }
    return true;
}

Plan makePlan(int count)
{
    // Only source and newName are filled; every other field of PlanEntry keeps its default.
    Plan plan;
    for (int n = 1; n <= count; ++n) {
        PlanEntry entry;
        entry.source = sourceName(n);
        entry.newName = newName(n);
        plan.entries.append(entry);
    }
    return plan;
}

// A scratch working folder for one benchmark.
class Scratch {
public:
    // Members are set up in declaration order, so the old folder is recorded before the temporary
    // one exists. The destructor body restores it before m_dir is destroyed, so the temporary
    // folder is removed only after the process has left it.
    Scratch() : m_old(QDir::currentPath())
    {
        // ok() is false when the temporary folder could not be made or could not be entered; every
        // caller then skips.
        m_ok = m_dir.isValid() && QDir::setCurrent(m_dir.path());
    }
    ~Scratch() { QDir::setCurrent(m_old); }
    bool ok() const { return m_ok; }
private:
    QString m_old;
    QTemporaryDir m_dir;
    bool m_ok = false;
};

bool runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished(-1) waits with no time limit. A program that cannot start, crashes or exits
    // with a nonzero code counts as a failure.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Each timed run starts with the sources on the disk and nothing else waiting to be written:
// otherwise the write-back of earlier work would be timed with it.
void settleDisk()
{
    // The result is ignored: a failed sync only makes the timing noisier.
    runProgram(QStringLiteral("sync"), {});
}

// The journaled move (as Rename does it) and, to measure the journal's cost, the same without it.
void renameWithJournal(benchmark::State& state, bool journal)
{
    Scratch scratch;
    if (!scratch.ok())
        return state.SkipWithError("no scratch folder");
    // The plan is built once, but the sources are remade on every iteration because the previous
    // run moved them away.
    const Plan view = makePlan(SmallFiles);
    const QByteArray content(2048, 's');
    RenameOptions options;
    options.journal = journal;
    for (auto _ : state) {
        state.PauseTiming();
        // The previous run's target folder is removed so that the no-replace renames find none of
        // their names taken.
        QDir(Stem).removeRecursively();
        const bool made = makeFiles(SmallFiles, content);
        settleDisk();
        state.ResumeTiming();
        if (!made)
            return state.SkipWithError("cannot create the source files");
        // Besides the options, the only difference from copyPlan's call is that this callback
        // returns false where copyPlan's returns true.
        const RenameResult result = RenamePlan(view, Stem, false, [] { return false; }, {}, options);
        if (result.kind != RenameResult::Succeeded)
            return state.SkipWithError("the rename failed");
    }
    state.SetItemsProcessed(state.iterations() * SmallFiles);
}

void BM_RenamePlanMove(benchmark::State& state)
{
    renameWithJournal(state, true);
}

void BM_MoveWithoutJournal(benchmark::State& state)
{
    renameWithJournal(state, false);
}

void BM_BareRenameLoop(benchmark::State& state)
{
    Scratch scratch;
    if (!scratch.ok())
        return state.SkipWithError("no scratch folder");
    QStringList sources, targets;
    for (int n = 1; n <= SmallFiles; ++n) {
        sources << sourceName(n);
        targets << Stem + QLatin1Char('/') + newName(n);
    }
    const QByteArray content(2048, 's');
    for (auto _ : state) {
        state.PauseTiming();
        QDir(Stem).removeRecursively();
        const bool made = makeFiles(SmallFiles, content);
        settleDisk();
        state.ResumeTiming();
        if (!made)
            return state.SkipWithError("cannot create the source files");
        // Each iteration makes the target folder itself, because the bare loop only renames into a
        // folder that already exists.
        QDir().mkdir(Stem);
        bool ok = true;
        for (int i = 0; i < SmallFiles; ++i) {
            bool crossDevice = false;
            // ok sits after the call, so every rename is still tried after one fails, and a single
            // false is enough to fail the iteration.
            ok = PlatformRenameNoReplace(sources[i], targets[i], &crossDevice) && ok;
        }
        if (!ok)
            return state.SkipWithError("the rename failed");
    }
    state.SetItemsProcessed(state.iterations() * SmallFiles);
}

QByteArray largeContent()
{
    QByteArray data(LargeSize, Qt::Uninitialized);
    quint32 x = 12345;
    // A linear congruential sequence with the fixed seed 12345 gives every source and every run
    // the same bytes; each byte is the top 8 bits of the state.
    for (int i = 0; i < data.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = char(x >> 24);
    }
    return data;
}

void copyPlan(benchmark::State& state, bool withSha)
{
    RenameOptions options;
    options.withSha = withSha;
    Scratch scratch;
    // Copying leaves the sources in place, so they are made once, outside the loop, and only the
    // copies are removed between iterations.
    if (!scratch.ok() || !makeFiles(LargeFiles, largeContent()))
        return state.SkipWithError("cannot create the source files");
    const Plan view = makePlan(LargeFiles);
    for (auto _ : state) {
        state.PauseTiming();
        QDir(Stem).removeRecursively();
        settleDisk();
        state.ResumeTiming();
        const RenameResult result = RenamePlan(view, Stem, false, [] { return true; }, {}, options);
        if (result.kind != RenameResult::Succeeded)
            return state.SkipWithError("the copy failed");
    }
    state.SetBytesProcessed(state.iterations() * qint64(LargeFiles) * LargeSize);
}

void BM_RenamePlanCopy(benchmark::State& state)
{
    copyPlan(state, false);
}

// The same copy with the SHA-256 manifest, hashed from the bytes as they are copied.
void BM_RenamePlanCopySha(benchmark::State& state)
{
    copyPlan(state, true);
}

void copyWithCp(benchmark::State& state, bool thenSync)
{
    Scratch scratch;
    if (!scratch.ok() || !makeFiles(LargeFiles, largeContent()))
        return state.SkipWithError("cannot create the source files");
    // One cp call copies all 200 sources; the last argument, the folder with a trailing slash, is
    // the target. The copies keep their IMG_n.JPG names, and those paths are what sync is given.
    QStringList cpArguments{QStringLiteral("-p")};
    QStringList copies;
    for (int n = 1; n <= LargeFiles; ++n) {
        cpArguments << sourceName(n);
        copies << Stem + QStringLiteral("/IMG_%1.JPG").arg(n);
    }
    cpArguments << Stem + QLatin1Char('/');
    for (auto _ : state) {
        state.PauseTiming();
        QDir(Stem).removeRecursively();
        QDir().mkdir(Stem);
        settleDisk();
        state.ResumeTiming();
        if (!runProgram(QStringLiteral("cp"), cpArguments))
            return state.SkipWithError("cp failed");
        // Given file names, sync flushes just those copies rather than the whole system.
        if (thenSync && !runProgram(QStringLiteral("sync"), copies))
            return state.SkipWithError("sync failed");
    }
    state.SetBytesProcessed(state.iterations() * qint64(LargeFiles) * LargeSize);
}

void BM_CpPreserve(benchmark::State& state)
{
    copyWithCp(state, false);
}

void BM_CpPreserveThenSync(benchmark::State& state)
{
    copyWithCp(state, true);
}

// Rename from the window: Prepare (not timed) fills the plan view, then "Переименовать" is
// pressed and answered "Да"; the progress bar repaints as it goes.
void windowRename(benchmark::State& state, int count, const QByteArray& content, bool copy,
                  bool timePrepare = false)
{
    Scratch scratch;
    if (!scratch.ok())
        return state.SkipWithError("no scratch folder");
    // Every dialog is answered Yes, so the confirmation never waits for a person. The answerer is
    // reset after the loop; the early returns on error skip that reset.
    SetDialogAnswerer([](QDialog&) { return int(ResultYes); });
    for (auto _ : state) {
        state.PauseTiming();
        QDir(QStringLiteral("АРХ_Д_12_3_45")).removeRecursively();
        QDir(QStringLiteral("FRONT")).removeRecursively();
        const bool made = makeFiles(count, content);
        // A new window for each iteration, destroyed at the end of the loop body. Its setup, and
        // Prepare unless timePrepare is set, happen while the timer is paused.
        TForm1 window;
        window.findChild<QLineEdit*>(QStringLiteral("prefix"))->setText(QStringLiteral("АРХ"));
        window.findChild<QLineEdit*>(QStringLiteral("fond"))->setText(QStringLiteral("12"));
        window.findChild<QLineEdit*>(QStringLiteral("Opic"))->setText(QStringLiteral("3"));
        window.findChild<QLineEdit*>(QStringLiteral("delo"))->setText(QStringLiteral("45"));
        window.findChild<QCheckBox*>(QStringLiteral("withcopy"))->setChecked(copy);
        window.show();
        if (!timePrepare)
            window.creatorClick();
        settleDisk();
        state.ResumeTiming();
        if (!made)
            return state.SkipWithError("could not make the files");
        if (timePrepare)
            window.creatorClick();
        window.renamerClick();
        state.PauseTiming();
        // Any foliant.ini left in the scratch folder is removed outside the timed part, so the
        // next iteration's window does not find one from the last.
        QFile::remove(QStringLiteral("foliant.ini"));
        state.ResumeTiming();
    }
    SetDialogAnswerer(nullptr);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_WindowRenameMove(benchmark::State& state)
{
    windowRename(state, SmallFiles, QByteArray(2048, 's'), false);
}

void BM_WindowRenameCopy(benchmark::State& state)
{
    windowRename(state, LargeFiles, QByteArray(LargeSize, 'c'), true);
    // Set after the run because windowRename sets only the count of items.
    state.SetBytesProcessed(state.iterations() * qint64(LargeFiles) * LargeSize);
}

// A 5,000-file move from the window, Prepare timed too, against foliant-cli doing the same from
// its command line.
void BM_WindowPrepareAndMove(benchmark::State& state)
{
    windowRename(state, SmallFiles, QByteArray(2048, 's'), false, true);
}

void BM_CliPrepareAndMove(benchmark::State& state)
{
    Scratch scratch;
    if (!scratch.ok())
        return state.SkipWithError("no scratch folder");
    // foliant-cli is looked for in the same folder as this benchmark's executable.
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/foliant-cli");
    // The fields match the values windowRename types into the window. No folder is passed: the
    // program runs from the scratch folder, which the benchmark has made the current folder.
    const QStringList arguments{QStringLiteral("rename"), QStringLiteral("--yes"), QStringLiteral("prefix=АРХ"),
                                QStringLiteral("fond=12"), QStringLiteral("Opic=3"), QStringLiteral("delo=45")};
    for (auto _ : state) {
        state.PauseTiming();
        QDir(Stem).removeRecursively();
        const bool made = makeFiles(SmallFiles, QByteArray(2048, 's'));
        settleDisk();
        state.ResumeTiming();
        if (!made)
            return state.SkipWithError("could not make the files");
        if (!runProgram(cli, arguments))
            return state.SkipWithError("foliant-cli failed");
    }
    state.SetItemsProcessed(state.iterations() * SmallFiles);
}

} // namespace

// Real time is measured because most of the work is disk writes and child processes. The slow copy
// and window runs are fixed at five iterations.
BENCHMARK(BM_RenamePlanMove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MoveWithoutJournal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareRenameLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenamePlanCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RenamePlanCopySha)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CpPreserve)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CpPreserveThenSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WindowRenameMove)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WindowRenameCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WindowPrepareAndMove)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CliPrepareAndMove)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Two pairs carry a bound: the journaled move against the bare rename loop at "<= 2", and the
    // plain copy against cp followed by sync at "<= 1.15".
    return paired::Run(argc, argv, {
        {"BM_RenamePlanMove", "BM_BareRenameLoop", 1, "<= 2"},
        {"BM_MoveWithoutJournal", "BM_BareRenameLoop"},
        {"BM_RenamePlanCopy", "BM_CpPreserve"},
        {"BM_RenamePlanCopy", "BM_CpPreserveThenSync", 1, "<= 1.15"},
        {"BM_RenamePlanCopySha", "BM_CpPreserveThenSync"},
        {"BM_WindowRenameMove", "BM_BareRenameLoop"},
        {"BM_WindowRenameCopy", "BM_CpPreserveThenSync"},
        {"BM_WindowPrepareAndMove", "BM_CliPrepareAndMove"},
    });
}
