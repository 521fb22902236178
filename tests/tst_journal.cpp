// The rename journal: finishing or undoing an interrupted Rename (foliant-cli killed at random
// points of a move), the undo table, and the SHA-256 manifest checked by sha256sum and verify.

#include "apply/journal.h"
#include "apply/manifest.h"
#include "apply/outcome.h"
#include "files/platform.h"
#include "apply/renameplan.h"
#include "apply/resume.h"
#include "apply/undo.h"
#include "files/wholefile.h"
#include "plan/folderentries.h"
#include "plan/prepare.h"
#include "plan/sourcefiles.h"
#include "planfixture.h"
#include "sheets/sheetnames.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#include <atomic>

#include <cerrno>
#include <memory>

namespace {

const QStringList Fields{"prefix=АРХ", "fond=12", "Opic=3", "delo=45", "list=1", "addzero=1"};
const QString Stem = QStringLiteral("АРХ_Д_12_3_45");

// The fields of `Fields`: the worked example without its sheet lists.
JobFields fieldsOfTest()
{
    JobFields f = WorkedExampleFields();
    f.passlist = f.literalist = f.oborotlist = QStringList{QString()};
    return f;
}

// What the operator is told of a result: the outcome's text, then its lines.
QString told(const Outcome& outcome)
{
    return (QStringList{outcome.text} + outcome.lines).join(QLatin1Char('\n'));
}
QString told(const RenameResult& result)
{
    return told(RenameOutcome(result, RenameRun(), OutcomeReader::Window));
}
QString told(const UndoResult& result)
{
    return told(UndoOutcome(result, OutcomeReader::Window));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// FRONT/IMG_1.JPG … each with content of its own.
// Scans with a real header and bytes of their own, so that the checks before Rename pass them.
void addDistinctScans(int count)
{
    QDir().mkpath(QStringLiteral("FRONT"));
    for (int i = 1; i <= count; ++i) {
        FakeScan scan;
        scan.size = 3000 + i;
        scan.tag = "scan " + QByteArray::number(i);
        QVERIFY(scan.write(QStringLiteral("FRONT/IMG_%1.JPG").arg(i)));
    }
}

int runCli(const QStringList& args, QString* err = nullptr, QString* out = nullptr)
{
    QProcess p;
    p.start(FoliantCliProgram(), args);
    p.closeWriteChannel();
    if (!p.waitForFinished(-1)) // however long a loaded machine takes
        return -1;
    // Lines end in CR LF on Windows.
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString hexOf(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Every file under `root` (hidden ones too, links as links) with its content.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> files;
    const QDir top(QDir(root).absolutePath());
    QDirIterator it(top.path(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (top.relativeFilePath(path) == QLatin1String("foliant.lock"))
            continue; // the working folder's lock, which foliant-cli takes and leaves behind
        files.insert(top.relativeFilePath(path),
                     info.isSymLink() ? "link to " + info.symLinkTarget().toUtf8() : readAll(path));
    }
    return files;
}

// A stop request after `files` files have been taken in hand.
RenameProgress stopAfter(int files)
{
    RenameProgress progress;
    auto asked = std::make_shared<int>(0);
    progress.stopRequested = [asked, files] { return (*asked)++ >= files; };
    return progress;
}

// FRONT with `count` scans of their own, renamed up to a stop after `done` files: an unfinished
// run with its journal. Returns the plan.
Plan stoppedRun(int count, int done, bool copy = false, bool withSha = true)
{
    addDistinctScans(count);
    const PrepareResult prepared = Prepare(fieldsOfTest());
    if (prepared.kind != PrepareResult::Done)
        return Plan();
    RenameOptions options;
    options.withSha = withSha;
    const RenameResult result = RenamePlan(prepared.plan, Stem, true, [copy] { return copy; }, stopAfter(done), options);
    if (result.kind != RenameResult::Stopped || result.planLines != done)
        return Plan();
    return prepared.plan;
}

// The scans of FRONT (before a run) and what they hold.
QHash<QString, QByteArray> scansOfFront()
{
    QHash<QString, QByteArray> scans;
    for (const QString& name : QDir(QStringLiteral("FRONT")).entryList(QDir::Files))
        scans.insert(QStringLiteral("FRONT/") + name, readAll(QStringLiteral("FRONT/") + name));
    return scans;
}

// Every scan exactly once: under its new name (`renamed`) or back in FRONT, with its bytes.
void checkEveryScanOnce(const Plan& plan, const QHash<QString, QByteArray>& before, bool renamed, bool copy)
{
    for (const PlanEntry& entry : plan.entries) {
        const QString source = QDir::fromNativeSeparators(entry.source);
        const QString target = TargetPath(Stem, entry.newName);
        if (renamed) {
            QCOMPARE(readAll(target), before.value(source));
            QCOMPARE(QFileInfo::exists(source), copy);
        } else {
            QCOMPARE(readAll(source), before.value(source));
            QVERIFY2(!QFileInfo::exists(target), qPrintable(target));
        }
    }
    QCOMPARE(int(QDir(QStringLiteral("FRONT")).entryList(QDir::Files | QDir::Hidden).size()),
             renamed && !copy ? 0 : int(before.size()));
    if (renamed)
        QCOMPARE(int(QDir(Stem).entryList({QStringLiteral("*.JPG")}, QDir::Files | QDir::Hidden).size()), int(plan.entries.size()));
    else
        QVERIFY(!QDir(Stem).exists());
}

// The fault-injection hook: counts the calls at one point and fails the `failAt`-th with EIO.
// Scans are hashed on other threads while the moves go on, so the count is shared between them.
struct FaultPlan {
    static FaultPoint point;
    static std::atomic<int> calls;
    static int failAt; // -1: count only
    static int error;
    static int hook(FaultPoint at, const QString&)
    {
        if (at != point)
            return 0;
        return calls++ == failAt ? error : 0;
    }
    static void arm(FaultPoint at, int index, int code = EIO)
    {
        point = at;
        calls = 0;
        failAt = index;
        error = code;
        PlatformFaultTestHook = &FaultPlan::hook;
    }
    // The listing's reads are a point of their own (FolderReadFaultTestHook), given as Listing.
    static constexpr int Listing = 100;
    static int listingHook(const QString&, int) { return calls++ == failAt ? error : 0; }
    static void armListing(int index)
    {
        arm(FaultPoint::Open, -1); // counts nothing there
        PlatformFaultTestHook = nullptr;
        calls = 0;
        failAt = index;
        FolderReadFaultTestHook = &FaultPlan::listingHook;
    }
    static void arm(int point, int index)
    {
        if (point == Listing)
            armListing(index);
        else
            arm(FaultPoint(point), index);
    }
    static void disarm()
    {
        PlatformFaultTestHook = nullptr;
        FolderReadFaultTestHook = nullptr;
    }
};
FaultPoint FaultPlan::point = FaultPoint::Open;
std::atomic<int> FaultPlan::calls{0};
int FaultPlan::failAt = -1;
int FaultPlan::error = EIO;

} // namespace

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void journalRoundTrip();
    void tornEndRecord_data();
    void tornEndRecord();
    void journalNotWrittenTouchesNothing();
    void noPlanLineLeavesNoJournal();
    void firstRunLeavesWhatIsInTheWay_data();
    void firstRunLeavesWhatIsInTheWay();
    void killedMove_data();
    void killedMove();
    void failedRunIsFinishedAsJournaled();
    void finishLetsTheDiskDecide_data();
    void finishLetsTheDiskDecide();
    void undoTable_data();
    void undoTable();
    void manifest_data();
    void manifest();
    void verifyNamesEveryProblem();
    void cliRefusesWhileUnfinished();
    void tamperedJournalRefused_data();
    void tamperedJournalRefused();
    void linksAreNeverFollowed();
    void scansInTheUnitFolderRefused_data();
    void scansInTheUnitFolderRefused();
    void copyNeverReplacesAnEarlierRun();
    void finishLeavesReplacedSources_data();
    void finishLeavesReplacedSources();
    void undoKeepsWhatIsNotTheRuns_data();
    void undoKeepsWhatIsNotTheRuns();
    void failuresAreSaid_data();
    void failuresAreSaid();
    void failedJournalWriteKeepsTheLastRun_data();
    void failedJournalWriteKeepsTheLastRun();
    void stopBetweenFiles_data();
    void stopBetweenFiles();
    void injectedFaults_data();
    void injectedFaults();
    void failedFlushes_data();
    void failedFlushes();
    void cutCopyIsNamed_data();
    void cutCopyIsNamed();
    void scansOutsideTheWorkingFolder_data();
    void scansOutsideTheWorkingFolder();
    void listingErrorRefuses_data();
    void listingErrorRefuses();
    void undoLeavesNothingUnsaid_data();
    void undoLeavesNothingUnsaid();
    void cleanup()
    {
        FaultPlan::disarm();
        FolderSyncTestHook = nullptr;
    }
};

void TestJournal::journalRoundTrip()
{
    WorkingFolder folder;
    Journal journal;
    journal.stem = Stem;
    journal.lzok = true;
    journal.withSha = true;
    journal.certificate = QStringList{QString(), QStringLiteral("ЭЛЕКТРОННЫЙ\tлист"), QStringLiteral("a\\b\nc\r")};
    for (const QString& odd : {QStringLiteral("FRONT/IMG 1.JPG"), QStringLiteral("FRONT/sub/IMG <=> 2.JPG"),
                               QStringLiteral("IMG 3.JPG")}) {
        JournalLine line;
        line.source = odd;
        line.target = Stem + QStringLiteral("/") + QFileInfo(odd).fileName();
        line.copy = odd.contains(QLatin1Char('<'));
        line.size = 1234567890123;
        line.modifiedMs = 1700000000123;
        journal.lines.append(line);
    }
    QVERIFY(WriteJournal(JournalFileName(), journal));
    Journal back;
    QVERIFY(ReadJournal(JournalFileName(), &back));
    QCOMPARE(back.stem, journal.stem);
    QCOMPARE(back.certificate, journal.certificate);
    QCOMPARE(back.lines.size(), journal.lines.size());
    for (int i = 0; i < back.lines.size(); ++i) {
        QCOMPARE(back.lines[i].source, journal.lines[i].source);
        QCOMPARE(back.lines[i].target, journal.lines[i].target);
        QCOMPARE(back.lines[i].copy, journal.lines[i].copy);
        QCOMPARE(back.lines[i].size, journal.lines[i].size);
        QCOMPARE(back.lines[i].modifiedMs, journal.lines[i].modifiedMs);
    }
    QVERIFY(back.lzok && back.withSha);
    QCOMPARE(back.end, Journal::End::None);

    // The ends of two attempts: the last one counts; a record cut short by a crash is ignored.
    QVERIFY(RecordJournalEnd(JournalFileName(), journal, Journal::End::Failed, {1, 2}, {}));
    QVERIFY(RecordJournalEnd(JournalFileName(), journal, Journal::End::Done, {}, {ManifestPath(Stem)}));
    {
        QFile file(JournalFileName());
        QVERIFY(file.open(QIODevice::Append));
        file.write("fail");
    }
    QVERIFY(ReadJournal(JournalFileName(), &back));
    QCOMPARE(back.end, Journal::End::Done);
    QVERIFY(back.failedLines.isEmpty());
    QCOMPARE(back.written, QStringList{ManifestPath(Stem)});

    // A plan cut short (no closing record) is refused.
    QByteArray text = readAll(JournalFileName());
    text.truncate(text.indexOf("plan\t"));
    writeFile(JournalFileName(), text);
    QString error;
    QVERIFY(!ReadJournal(JournalFileName(), &back, &error));
    QVERIFY(error.contains(JournalFileName()));
}

// The end of an attempt is appended to the journal. Whatever part of it a crash leaves (cut at
// any byte, or followed by the zeros a power cut can leave), the journal reads as it was before
// that end: never as a finished run, nor with the failed lines or files of an end not recorded.
// Recording the end again afterwards, as finishing does, gives the whole end.
void TestJournal::tornEndRecord_data()
{
    QTest::addColumn<bool>("earlierEnd"); // an attempt that ended with failed lines came first
    QTest::addColumn<int>("end");         // Journal::End of the attempt whose end is cut
    QTest::addColumn<QByteArray>("after"); // what follows the cut
    for (const QByteArray& after : {QByteArray(), QByteArray(7, '\0')}) {
        const QString zeros = after.isEmpty() ? QString() : QStringLiteral(", zeros after it");
        QTest::newRow(qPrintable("first attempt, failed" + zeros)) << false << int(Journal::End::Failed) << after;
        QTest::newRow(qPrintable("first attempt, done" + zeros)) << false << int(Journal::End::Done) << after;
        QTest::newRow(qPrintable("a failed attempt, then done" + zeros)) << true << int(Journal::End::Done) << after;
    }
}

void TestJournal::tornEndRecord()
{
    QFETCH(bool, earlierEnd);
    QFETCH(int, end);
    QFETCH(QByteArray, after);
    WorkingFolder folder;
    Journal journal;
    journal.stem = Stem;
    journal.withSha = true;
    journal.lzok = true;
    for (int i = 1; i <= 4; ++i) {
        JournalLine line;
        line.source = QStringLiteral("FRONT/IMG_%1.JPG").arg(i);
        line.target = Stem + QStringLiteral("/%1.JPG").arg(i);
        line.size = 1000 + i;
        line.modifiedMs = 1700000000000 + i;
        journal.lines.append(line);
    }
    QVERIFY(WriteJournal(JournalFileName(), journal));
    if (earlierEnd)
        QVERIFY(RecordJournalEnd(JournalFileName(), journal, Journal::End::Failed, {1}, {CertificatePath(Stem)}));
    const Journal before = journal;
    const QByteArray kept = readAll(JournalFileName());
    const Journal::End newEnd = Journal::End(end);
    const QVector<int> failed = newEnd == Journal::End::Failed ? QVector<int>{0, 2} : QVector<int>{};
    const QStringList written{CertificatePath(Stem), ManifestPath(Stem)};
    Journal ended = journal;
    QVERIFY(RecordJournalEnd(JournalFileName(), ended, newEnd, failed, written));
    const QByteArray whole = readAll(JournalFileName());
    QVERIFY(whole.startsWith(kept)); // appended: what was there stays as it was
    const QByteArray records = whole.mid(kept.size());
    QVERIFY(records.endsWith("\n"));

    const auto same = [](const Journal& read, const Journal& expected) {
        return read.end == expected.end && read.failedLines == expected.failedLines
            && read.written == expected.written && read.lines.size() == expected.lines.size();
    };
    for (int cut = 0; cut <= records.size(); ++cut) {
        const bool complete = cut == records.size();
        writeFile(JournalFileName(), kept + records.left(cut) + (complete ? QByteArray() : after));
        Journal read;
        QString error;
        QVERIFY2(ReadJournal(JournalFileName(), &read, &error), qPrintable(error));
        QVERIFY2(same(read, complete ? ended : before), qPrintable(QStringLiteral("cut after %1 bytes").arg(cut)));
        QCOMPARE(read.unfinished(), !complete || newEnd != Journal::End::Done);
        // The end recorded once more, as finishing the run does.
        Journal again = read;
        QVERIFY(RecordJournalEnd(JournalFileName(), again, newEnd, failed, written));
        QVERIFY(ReadJournal(JournalFileName(), &read, &error));
        QVERIFY2(same(read, ended), qPrintable(QStringLiteral("recorded again after a cut at %1 bytes").arg(cut)));
    }
}

void TestJournal::journalNotWrittenTouchesNothing()
{
    WorkingFolder folder;
    folder.addScans(3);
    QVERIFY(QDir().mkdir(JournalFileName())); // a folder where the journal goes
    const PrepareResult prepared = Prepare(fieldsOfTest());
    QCOMPARE(prepared.kind, PrepareResult::Done);
    const RenameResult result = RenamePlan(prepared.plan, Stem, true, [] { return false; });
    QCOMPARE(result.kind, RenameResult::JournalError);
    QVERIFY(result.journalError.contains(JournalFileName()));
    QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size(), 3);
    QVERIFY(!QDir(Stem).exists());
}

void TestJournal::noPlanLineLeavesNoJournal()
{
    WorkingFolder folder;
    const Plan plan = PlanFromLines({QString(), QStringLiteral("ЭЛЕКТРОННЫЙ ЛИСТ-ЗАВЕРИТЕЛЬ ДЕЛА")});
    QCOMPARE(RenamePlan(plan, Stem, true, [] { return false; }).kind, RenameResult::Failed);
    QVERIFY(QDir(Stem).exists());
    QVERIFY(!QFileInfo::exists(JournalFileName()));
}

// foliant-cli moves a few hundred scans and is killed (SIGKILL) at a random point (after the k-th
// target appeared; -1: at once; the count: once the run has ended). Then the run is finished or
// undone, by the engine or by foliant-cli. The points come from a seed that is printed;
// FOLIANT_KILL_SEED=<seed> runs the same points again.
void TestJournal::killedMove_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("killAfter");
    QTest::addColumn<bool>("copy");
    const int count = 400;
    bool given = false;
    const quint32 seed = quint32(qEnvironmentVariable("FOLIANT_KILL_SEED").toUInt(&given));
    const quint32 used = given ? seed : QRandomGenerator::global()->generate();
    qInfo("kill points from seed %u (FOLIANT_KILL_SEED=%u runs them again)", used, used);
    QRandomGenerator generator(used);
    QRandomGenerator* random = &generator;
    for (const char* then : {"finish", "cli resume", "undo", "cli undo"}) {
        QList<int> points{-1, count}; // at once, after the end (the branch a loaded machine takes)
        for (int i = 0; i < 3; ++i)
            points.append(int(random->bounded(count / 2))); // the kill lands somewhat later
        for (int point : points)
            QTest::newRow(qPrintable(QStringLiteral("%1, kill after %2").arg(QLatin1String(then)).arg(point)))
                << QString::fromLatin1(then) << point << false;
    }
    QTest::newRow("copy, finish") << "finish" << int(random->bounded(count)) << true;
    QTest::newRow("copy, undo") << "undo" << int(random->bounded(count)) << true;
}

void TestJournal::killedMove()
{
    QFETCH(QString, then);
    QFETCH(int, killAfter);
    QFETCH(bool, copy);
    const int count = 400;
    WorkingFolder folder;
    addDistinctScans(count);
    QHash<QString, QByteArray> before;
    for (int i = 1; i <= count; ++i)
        before.insert(QStringLiteral("FRONT/IMG_%1.JPG").arg(i), readAll(QStringLiteral("FRONT/IMG_%1.JPG").arg(i)));
    JobFields fields = fieldsOfTest();
    const PrepareResult planned = Prepare(fields);
    QCOMPARE(planned.kind, PrepareResult::Done);
    const Plan plan = planned.plan;

    QProcess process;
    process.start(FoliantCliProgram(), QStringList{"rename", "--yes", QStringLiteral("withcopy=%1").arg(copy ? 1 : 0)}
                           + Fields);
    QVERIFY(process.waitForStarted(-1));
    if (killAfter >= count) {
        QVERIFY(process.waitForFinished(-1));
    } else if (killAfter >= 0) {
        const QString mark = TargetPath(Stem, plan.entries.at(killAfter).newName);
        // waitForFinished() also notices a program that ended before it got there.
        while (!QFileInfo::exists(mark) && !process.waitForFinished(0))
            QThread::yieldCurrentThread();
    }
    process.kill();
    process.waitForFinished(-1);
    qInfo("killed with %d of %d scans in the output folder", int(QDir(Stem).entryList({"*.JPG"}, QDir::Files).size()), count);

    // What the kill left decides what follows, never when it came: no journal (killed before it
    // was whole: nothing was touched), an unfinished one, or one whose run had ended.
    const bool journaled = QFileInfo::exists(JournalFileName());
    Journal left;
    if (journaled)
        QVERIFY(ReadJournal(JournalFileName(), &left));
    const bool unfinished = journaled && left.unfinished();
    qInfo("the kill left %s", !journaled ? "no journal" : unfinished ? "an unfinished run" : "a run that had ended");
    if (!journaled)
        checkEveryScanOnce(plan, before, false, copy);

    // Prepare again can no longer number what is left.
    QString err;
    if (unfinished) {
        QCOMPARE(runCli(QStringList{"prepare"} + Fields, &err), 1);
        QVERIFY(err.contains("foliant-cli resume") && err.contains("foliant-cli undo"));
    }

    if (then == "finish") {
        if (journaled)
            QCOMPARE(FinishRename(JournalFileName()).kind, RenameResult::Succeeded);
        else
            QCOMPARE(RenamePlan(plan, Stem, true, [copy] { return copy; }).kind, RenameResult::Succeeded);
    } else if (then == "cli resume") {
        if (unfinished) {
            QCOMPARE(runCli({"resume", "--yes"}, &err), 0);
        } else if (journaled) { // the run had ended: nothing to finish, and nothing is done
            QCOMPARE(runCli({"resume", "--yes"}, &err), 1);
            QVERIFY2(err.contains(QStringLiteral("Незавершённого переименования в рабочей папке нет")), qPrintable(err));
        } else { // nothing was touched: the rename runs again
            QCOMPARE(runCli(QStringList{"rename", "--yes", QStringLiteral("withcopy=%1").arg(copy ? 1 : 0)} + Fields),
                     0);
        }
    } else if (then == "undo") {
        if (QFileInfo::exists(JournalFileName()))
            QVERIFY2(UndoRename(JournalFileName()).ok(), qPrintable(told(UndoRename(JournalFileName()))));
    } else {
        if (QFileInfo::exists(JournalFileName()))
            QCOMPARE(runCli({"undo", "--yes"}, &err), 0);
    }

    if (then.contains("undo")) {
        // FRONT as before, nothing else left.
        QCOMPARE(int(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size()), count);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(readAll(it.key()), it.value());
        QVERIFY(!QDir(Stem).exists());
        QVERIFY(!QFileInfo::exists(JournalFileName()));
        return;
    }
    // Every scan exactly once, under the name of the original plan, and the sheet written.
    QCOMPARE(int(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size()), copy ? count : 0);
    QCOMPARE(int(QDir(Stem).entryList({"*.JPG"}, QDir::Files | QDir::Hidden).size()), count);
    QCOMPARE(int(QDir(Stem).entryList(QDir::Files | QDir::Hidden).size()), count + 1); // and the sheet
    for (const PlanEntry& entry : plan.entries)
        QCOMPARE(readAll(TargetPath(Stem, entry.newName)), before.value(QDir::fromNativeSeparators(entry.source)));
    QCOMPARE(readAll(CertificatePath(Stem)), [&] {
        QByteArray sheet;
        for (const QString& line : plan.certificate.mid(1))
            sheet += line.toUtf8() + "\r\n";
        return sheet;
    }());
    Journal journal;
    QVERIFY(ReadJournal(JournalFileName(), &journal));
    QCOMPARE(journal.end, Journal::End::Done);
}

void TestJournal::failedRunIsFinishedAsJournaled()
{
    WorkingFolder folder;
    addDistinctScans(5);
    const PrepareResult planned = Prepare(fieldsOfTest());
    QVERIFY(QFile::rename("FRONT/IMG_3.JPG", "IMG_3.away"));
    QCOMPARE(RenamePlan(planned.plan, Stem, true, [] { return false; }).kind, RenameResult::Failed);
    Journal journal;
    int done = 0;
    QVERIFY(FindUnfinishedJournal(&journal, &done));
    QCOMPARE(done, 4);
    QCOMPARE(journal.failedLines, QVector<int>{2});
    QVERIFY(UnfinishedJournalMessage(journal, done).contains("выполнено 4 из 5 строк плана, осталось 1"));

    // The operator puts the scan back; finishing retries that line under its planned name.
    QVERIFY(QFile::rename("IMG_3.away", "FRONT/IMG_3.JPG"));
    QCOMPARE(FinishRename(JournalFileName()).kind, RenameResult::Succeeded);
    QVERIFY(QFileInfo::exists(TargetPath(Stem, planned.plan.entries.at(2).newName)));
    QVERIFY(QFileInfo::exists(CertificatePath(Stem)));
    QVERIFY(!FindUnfinishedJournal(&journal));
}

// A first run moves or copies each scan with one look at its source: a name already taken in the
// unit's folder, or a scan changed after Prepare, is still left alone and named, and the other
// scans are carried out.
void TestJournal::firstRunLeavesWhatIsInTheWay_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("said");
    QTest::newRow("move: name taken") << false << "taken" << "занято другим файлом";
    QTest::newRow("copy: name taken") << true << "taken" << "занято другим файлом";
    QTest::newRow("move: scan changed") << false << "changed" << "изменён или заменён";
    QTest::newRow("copy: scan changed") << true << "changed" << "изменён или заменён";
    QTest::newRow("move: scan gone") << false << "gone" << "файла нет";
    QTest::newRow("move: scan gone, its new name taken") << false << "gone, taken" << "уже есть";
}

void TestJournal::firstRunLeavesWhatIsInTheWay()
{
    QFETCH(bool, copy);
    QFETCH(QString, obstacle);
    QFETCH(QString, said);
    WorkingFolder folder;
    addDistinctScans(3);
    const PrepareResult prepared = Prepare(fieldsOfTest());
    QCOMPARE(prepared.kind, PrepareResult::Done);
    const PlanEntry& second = prepared.plan.entries.at(1);
    const QString target = Stem + QLatin1Char('/') + second.newName;
    const QByteArray scan = readAll(second.source);
    if (obstacle.endsWith("taken"))
        writeFile(target, "another file");
    if (obstacle == "taken") {
    } else if (obstacle == "changed")
        writeFile(second.source, scan + "grown after Prepare");
    else
        QVERIFY(QFile::remove(second.source));
    const QByteArray sourceBefore = readAll(second.source);

    const RenameResult result = RenamePlan(prepared.plan, Stem, true, [copy] { return copy; });
    QCOMPARE(result.kind, RenameResult::Failed);
    QCOMPARE(result.lineOk, (QVector<bool>{true, false, true}));
    QVERIFY2(result.lineProblems.value(0).contains(said), qPrintable(result.lineProblems.join('\n')));
    QCOMPARE(readAll(second.source), sourceBefore);
    QCOMPARE(readAll(target), obstacle.endsWith("taken") ? QByteArray("another file") : QByteArray("<missing>"));
    for (int i : {0, 2}) {
        const PlanEntry& entry = prepared.plan.entries.at(i);
        QVERIFY(QFileInfo::exists(Stem + QLatin1Char('/') + entry.newName));
        QCOMPARE(QFileInfo::exists(entry.source), copy);
    }
}

// One journaled line in each state the disk can show after a crash.
void TestJournal::finishLetsTheDiskDecide_data()
{
    QTest::addColumn<QString>("state"); // what is on disk
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("sourceAfter");
    QTest::addColumn<QByteArray>("targetAfter");
    QTest::newRow("move pending") << "source" << false << true << false << QByteArray("scan");
    QTest::newRow("move done") << "target" << false << true << false << QByteArray("scan");
    QTest::newRow("move cut short: both, same bytes") << "both same" << false << true << false << QByteArray("scan");
    QTest::newRow("move: target name taken") << "both other" << false << false << true << QByteArray("other");
    QTest::newRow("move: both gone") << "none" << false << false << false << QByteArray("<missing>");
    QTest::newRow("copy pending") << "source" << true << true << true << QByteArray("scan");
    QTest::newRow("copy done") << "both copy" << true << true << true << QByteArray("scan");
    // A copy never replaces a file it did not make.
    QTest::newRow("copy: target name taken") << "both other" << true << false << true << QByteArray("other");
    QTest::newRow("copy: a file of the same size, another time") << "both same size" << true << false << true
                                                                 << QByteArray("SCAN");
}

void TestJournal::finishLetsTheDiskDecide()
{
    QFETCH(QString, state);
    QFETCH(bool, copy);
    QFETCH(bool, ok);
    QFETCH(bool, sourceAfter);
    QFETCH(QByteArray, targetAfter);
    WorkingFolder folder;
    Journal journal;
    journal.stem = QStringLiteral("OUT");
    JournalLine line;
    line.source = QStringLiteral("FRONT/IMG_1.JPG");
    line.target = QStringLiteral("OUT/OUT_1.JPG");
    line.copy = copy;
    QDir().mkpath("FRONT");
    QDir().mkpath("OUT");
    if (state.startsWith("source") || state.startsWith("both"))
        writeFile(line.source, "scan");
    if (state == "target" || state == "both same")
        writeFile(line.target, "scan");
    if (state == "both other")
        writeFile(line.target, "other");
    if (state == "both same size") {
        writeFile(line.target, "SCAN");
        QFile other(line.target);
        QVERIFY(other.open(QIODevice::ReadWrite));
        QVERIFY(other.setFileTime(QFileInfo(line.source).lastModified().addSecs(3600), QFileDevice::FileModificationTime));
    }
    if (state == "both copy") {
        QVERIFY(QFile::copy(line.source, line.target));
        QFile copied(line.target);
        QVERIFY(copied.open(QIODevice::ReadWrite));
        QVERIFY(copied.setFileTime(QFileInfo(line.source).lastModified(), QFileDevice::FileModificationTime));
    }
    // The scan as planned: the one written, or (when it is gone) the one that was.
    const QFileInfo planned(QFileInfo::exists(line.source) ? line.source : line.target);
    line.size = planned.exists() ? planned.size() : 4;
    line.modifiedMs = planned.exists() ? planned.lastModified().toMSecsSinceEpoch() : 1700000000000;
    journal.lines.append(line);
    QVERIFY(WriteJournal(JournalFileName(), journal));

    const RenameResult result = FinishRename(JournalFileName());
    QCOMPARE(result.kind == RenameResult::Succeeded, ok);
    QCOMPARE(QFileInfo::exists(line.source), sourceAfter);
    QCOMPARE(readAll(line.target), targetAfter);
}

void TestJournal::undoTable_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("sourceAfter");
    QTest::addColumn<QByteArray>("targetAfter");
    QTest::addColumn<QString>("problem");
    QTest::newRow("moved") << "" << false << true << QByteArray("scan 1") << QByteArray("<missing>") << "";
    QTest::newRow("copied") << "" << true << true << QByteArray("scan 1") << QByteArray("<missing>") << "";
    QTest::newRow("copy changed since") << "change copy" << true << false << QByteArray("scan 1")
                                        << QByteArray("changed") << "копия отличается";
    QTest::newRow("copy whose source is gone") << "remove source" << true << false << QByteArray("<missing>")
                                               << QByteArray("scan 1") << "исходного файла";
    QTest::newRow("source place taken by another file") << "take source" << false << false << QByteArray("another")
                                                        << QByteArray("scan 1") << "занято другим файлом";
    QTest::newRow("line that failed: target held another file") << "target taken before" << false << true
                                                                << QByteArray("scan 1") << QByteArray("older") << "";
    QTest::newRow("a folder at the moved scan's name, the scan gone") << "folder at target" << false << false
                                                                     << QByteArray("<missing>") << QByteArray("<missing>")
                                                                     << "не файл";
}

void TestJournal::undoTable()
{
    QFETCH(QString, setup);
    QFETCH(bool, copy);
    QFETCH(bool, ok);
    QFETCH(QByteArray, sourceAfter);
    QFETCH(QByteArray, targetAfter);
    QFETCH(QString, problem);
    WorkingFolder folder;
    addDistinctScans(1);
    writeFile("FRONT/IMG_2.JPG", "scan 2"); // a second line that always undoes cleanly
    const QString source = QStringLiteral("FRONT/IMG_1.JPG");
    writeFile(source, "scan 1");
    Plan plan = Prepare(fieldsOfTest()).plan;
    QCOMPARE(plan.entries.size(), 2);
    const QString target = TargetPath(Stem, plan.entries.at(0).newName);
    if (setup == "target taken before")
        writeFile(target, "older");
    RenameOptions options;
    options.withSha = true;
    const RenameResult run = RenamePlan(plan, Stem, true, [copy] { return copy; }, {}, options);
    QCOMPARE(run.kind, setup == "target taken before" ? RenameResult::Failed : RenameResult::Succeeded);
    if (setup == "change copy")
        writeFile(target, "changed");
    if (setup == "remove source")
        QVERIFY(QFile::remove(source));
    if (setup == "take source")
        writeFile(source, "another");
    if (setup == "folder at target") {
        QVERIFY(QFile::remove(target));
        QVERIFY(QDir().mkpath(target + "/inner"));
    }

    const auto beforeUndo = snapshot(QStringLiteral("."));
    const UndoResult result = UndoRename(JournalFileName());
    QCOMPARE(result.ok(), ok);
    if (!problem.isEmpty()) {
        // All or nothing: the line in the way is named, and nothing is touched.
        QCOMPARE(result.inTheWay.size(), 1);
        QVERIFY2(result.inTheWay.first().contains(problem), qPrintable(result.inTheWay.first()));
        QVERIFY(result.inTheWay.first().contains(QDir::toNativeSeparators(target)));
        QVERIFY(told(result).contains(result.inTheWay.first()));
        QCOMPARE(result.undone, 0);
        QCOMPARE(snapshot(QStringLiteral(".")), beforeUndo);
        QVERIFY(QFileInfo::exists(JournalFileName()));
        return;
    }
    QCOMPARE(readAll(source), sourceAfter);
    QCOMPARE(readAll(target), targetAfter);
    QCOMPARE(readAll("FRONT/IMG_2.JPG"), QByteArray("scan 2"));
    // The sheets of the run are gone; the folder goes when nothing is left in it; the journal
    // stays while something could not be undone.
    QVERIFY(!QFileInfo::exists(CertificatePath(Stem)));
    QVERIFY(!QFileInfo::exists(ManifestPath(Stem)));
    QCOMPARE(QDir(Stem).exists(), targetAfter != "<missing>");
    QCOMPARE(QFileInfo::exists(JournalFileName()), !ok);
}

void TestJournal::manifest_data()
{
    QTest::addColumn<bool>("copy");
    QTest::newRow("move: the moved files read once") << false;
    QTest::newRow("copy: hashed as copied") << true;
}

void TestJournal::manifest()
{
    QFETCH(bool, copy);
    WorkingFolder folder;
    addDistinctScans(30);
    writeFile("FRONT/IMG_31.JPG", QByteArray()); // an empty scan too
    const Plan plan = Prepare(fieldsOfTest()).plan;
    QHash<QString, QByteArray> content;
    for (const PlanEntry& entry : plan.entries)
        content.insert(entry.newName, readAll(entry.source));
    RenameOptions options;
    options.withSha = true;
    const RenameResult result = RenamePlan(plan, Stem, true, [copy] { return copy; }, {}, options);
    QCOMPARE(result.kind, RenameResult::Succeeded);

    // sha256sum's format, plan order, UTF-8.
    const QStringList lines = QString::fromUtf8(readAll(ManifestPath(Stem))).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), plan.entries.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i], hexOf(content.value(plan.entries[i].newName)) + "  " + plan.entries[i].newName);

    const QString sha256sum = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
    if (sha256sum.isEmpty())
        QSKIP("sha256sum is not installed");
    QProcess check;
    check.setWorkingDirectory(Stem);
    check.start(sha256sum, {"-c", "--strict", Stem + "_sha256.txt"});
    QVERIFY(check.waitForFinished(-1));
    QCOMPARE(check.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(check.readAllStandardOutput()).count(": OK"), plan.entries.size());
}

void TestJournal::verifyNamesEveryProblem()
{
    WorkingFolder folder;
    addDistinctScans(6);
    const Plan plan = Prepare(fieldsOfTest()).plan;
    QCOMPARE(runCli(QStringList{"rename", "--yes", "withsha=1"} + Fields), 0);
    QString out;
    QCOMPARE(runCli({"verify", Stem}, nullptr, &out), 0);
    QVERIFY(out.contains("(6)"));

    const QString changed = plan.entries.at(1).newName;
    const QString missing = plan.entries.at(4).newName;
    writeFile(TargetPath(Stem, changed), "edited");
    QVERIFY(QFile::remove(TargetPath(Stem, missing)));
    writeFile(TargetPath(Stem, "stray.JPG"), "x");

    const VerifyResult result = VerifyFolder(Stem);
    QCOMPARE(result.changed, QStringList{changed});
    QCOMPARE(result.missing, QStringList{missing});
    QCOMPARE(result.extra, QStringList{"stray.JPG"});
    QString err;
    QCOMPARE(runCli({"verify", Stem}, &err), 1);
    QVERIFY(err.contains("Изменён: " + changed));
    QVERIFY(err.contains("Нет файла: " + missing));
    QVERIFY(err.contains("Лишний файл: stray.JPG"));
    QCOMPARE(runCli({"verify", "FRONT"}, &err), 1);
    QVERIFY(err.contains("нет манифеста"));
}

void TestJournal::cliRefusesWhileUnfinished()
{
    WorkingFolder folder;
    addDistinctScans(4);
    const Plan plan = Prepare(fieldsOfTest()).plan;
    const QString blocked = TargetPath(Stem, plan.entries.at(1).newName);
    writeFile(blocked, "older"); // one line fails: the run ends unfinished
    QString err;
    QCOMPARE(runCli(QStringList{"rename", "--yes"} + Fields, &err), 1); // the folder holds a file of the unit
    QVERIFY2(err.contains("--force"), qPrintable(err));
    QCOMPARE(runCli(QStringList{"rename", "--yes", "--force"} + Fields, &err), 1);
    // The taken name is warned of before, and its line named after.
    QVERIFY2(err.startsWith("Предупреждение: «" + QDir::toNativeSeparators("FRONT/IMG_2.JPG") + "»: новое имя уже занято"),
             qPrintable(err));
    QVERIFY2(err.contains(RenameFailedMessage() + "\n") && err.contains(QDir::toNativeSeparators(blocked))
                 && err.contains(QStringLiteral("занято другим файлом")),
             qPrintable(err));

    // Unfinished: prepare and rename refuse and point to resume and undo; --force goes on.
    QCOMPARE(runCli(QStringList{"prepare"} + Fields, &err), 1);
    QVERIFY2(err.contains("выполнено 3 из 4") && err.contains("foliant-cli resume") && err.contains("foliant-cli undo"),
             qPrintable(err));
    QCOMPARE(runCli(QStringList{"rename", "--yes"} + Fields, &err), 1);
    QVERIFY(err.contains("выполнено 3 из 4"));
    QCOMPARE(runCli(QStringList{"prepare", "--force"} + Fields, &err), 0);

    // Finished as journaled once the place is free.
    QVERIFY(QFile::remove(blocked));
    QCOMPARE(runCli({"resume", "--yes"}, &err), 0);
    QCOMPARE(readAll(blocked), readAll(TargetPath(Stem, plan.entries.at(1).newName)));
    QVERIFY(!QFileInfo::exists(plan.entries.at(1).source));

    // The unit's folder holds its files: prepare refuses without --force, naming folder and count.
    addDistinctScans(1);
    QCOMPARE(runCli(QStringList{"prepare"} + Fields, &err), 1);
    QVERIFY2(err.contains(QStringLiteral("В папке «%1» уже есть файлы этого дела: %2").arg(Stem).arg(5)), qPrintable(err));
    QCOMPARE(runCli(QStringList{"prepare", "--force"} + Fields), 0);
    QCOMPARE(runCli({"resume", "--yes"}, &err), 1);
    QVERIFY(err.contains("Незавершённого переименования"));
}

// A journal changed by someone else: refused as a whole, naming its line; resume, undo and the
// check before Prepare touch nothing, inside the working folder or outside it.
void TestJournal::tamperedJournalRefused_data()
{
    QTest::addColumn<QString>("pattern");     // a regular expression over the journal's text
    QTest::addColumn<QString>("replacement"); // $OUT: an outside folder (absolute), $REL: the same
                                              // relative to the working folder, $STEM, $T1: line 1's target
    const QString line3 = QStringLiteral("(^move\\tFRONT/IMG_3\\.JPG\\t)[^\\t]*");
    const QString end = QStringLiteral("(^plan\\t\\d+$)");
    QTest::newRow("absolute source") << "^move\\tFRONT/IMG_3\\.JPG" << "move\t$OUT/x.JPG";
    QTest::newRow("source climbing out") << "^move\\tFRONT/IMG_3\\.JPG" << "move\t$REL/x.JPG";
    QTest::newRow("source climbing out of FRONT") << "^move\\tFRONT/IMG_3\\.JPG" << "move\tFRONT/../../x.JPG";
    QTest::newRow("source in the unit's folder") << "^move\\tFRONT/IMG_3\\.JPG" << "move\t$STEM/IMG_3.JPG";
    QTest::newRow("source with an empty part") << "^move\\tFRONT/IMG_3\\.JPG" << "move\tFRONT//IMG_3.JPG";
    QTest::newRow("absolute target") << line3 << "\\1$OUT/x.JPG";
    QTest::newRow("target climbing out") << line3 << "\\1$REL/x.JPG";
    QTest::newRow("target in another folder") << line3 << "\\1FRONT/x.JPG";
    QTest::newRow("target in a subfolder") << line3 << "\\1$STEM/sub/x.JPG";
    QTest::newRow("target is the certifying sheet") << line3 << "\\1$STEM/$STEM_элз.TXT";
    QTest::newRow("two lines, one target") << "(^move\\tFRONT/IMG_2\\.JPG\\t)[^\\t]*" << "\\1$T1";
    QTest::newRow("size not a number") << "(^move\\tFRONT/IMG_3\\.JPG\\t[^\\t]*\\t)\\d+" << "\\1x12";
    const QString identity = QStringLiteral("(^move\\tFRONT/IMG_3\\.JPG\\t[^\\t]*)\\t\\d+\\t\\d+$");
    QTest::newRow("no size nor time (the identity check off)") << identity << "\\1\t-1\t0";
    QTest::newRow("a negative size") << identity << "\\1\t-5\t1700000000000";
    QTest::newRow("time zero") << identity << "\\1\t3003\t0";
    QTest::newRow("a negative time") << identity << "\\1\t3003\t-1000";
    QTest::newRow("the lock as a source") << "^move\\tFRONT/IMG_3\\.JPG" << "move\tfoliant.lock";
    QTest::newRow("the settings as a source") << "^move\\tFRONT/IMG_3\\.JPG" << "move\tfoliant.ini";
    QTest::newRow("the journal as a source") << "^move\\tFRONT/IMG_3\\.JPG" << "move\tfoliant-journal.txt";
    QTest::newRow("the journal's part file as a source")
        << "^move\\tFRONT/IMG_3\\.JPG" << "move\t.foliant-journal.txt.foliant-part";
    QTest::newRow("target outside, as long as the unit's folder") << line3 << "\\1$SAMELENGTH/x.JPG";
    QTest::newRow("plan count above its lines") << "^plan\\t\\d+$" << "plan\t5";
    QTest::newRow("plan count below its lines") << "^plan\\t\\d+$" << "plan\t3";
    QTest::newRow("stem climbing out") << "^stem\\t.*$" << "stem\t../x";
    QTest::newRow("absolute stem") << "^stem\\t.*$" << "stem\t$OUT";
    QTest::newRow("stem with a line break") << "^stem\\t.*$" << "stem\tA\\\\nB";
    QTest::newRow("wrote a file outside") << end << "\\1\nwrote\t$OUT/victim.txt\nend\tdone";
    QTest::newRow("wrote a scan of the unit") << end << "\\1\nwrote\t$T1\nend\tdone";
    QTest::newRow("wrote the settings") << end << "\\1\nwrote\tfoliant.ini\nend\tdone";
    QTest::newRow("failed line outside the plan") << end << "\\1\nfailed\t99\nend\tfailed";
}

void TestJournal::tamperedJournalRefused()
{
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QTemporaryDir outside;
    writeFile(outside.filePath("x.JPG"), "outside scan");
    writeFile(outside.filePath("victim.txt"), "the operator's file");
    WorkingFolder folder;
    const Plan plan = stoppedRun(4, 2);
    QCOMPARE(plan.entries.size(), 4);
    writeFile("foliant.ini", "[settings]");

    const QString original = QString::fromUtf8(readAll(JournalFileName()));
    replacement.replace("$OUT", outside.path())
        .replace("$REL", QDir::current().relativeFilePath(outside.path()))
        .replace("$STEM", Stem)
        .replace("$T1", TargetPath(Stem, plan.entries.at(0).newName))
        .replace("$SAMELENGTH", QStringLiteral("../") + QString(Stem.size() - 3, QLatin1Char('a')));
    QString tampered = original;
    tampered.replace(QRegularExpression(pattern, QRegularExpression::MultilineOption), replacement);
    QVERIFY(tampered != original);
    writeFile(JournalFileName(), tampered.toUtf8());
    const QStringList a = original.split('\n');
    const QStringList b = tampered.split('\n');
    int row = 0;
    while (row < a.size() && row < b.size() && a[row] == b[row])
        ++row;

    const auto outsideBefore = snapshot(outside.path());
    const auto insideBefore = snapshot(QStringLiteral("."));
    Journal journal;
    QString error;
    QVERIFY(!ReadJournal(JournalFileName(), &journal, &error));
    QVERIFY2(error.contains(QStringLiteral("строка %1 журнала").arg(row + 1)), qPrintable(error));
    QVERIFY(!FindUnfinishedJournal(&journal));
    QCOMPARE(FinishRename(JournalFileName()).kind, RenameResult::JournalError);
    const UndoResult undo = UndoRename(JournalFileName());
    QVERIFY(!undo.ok());
    QVERIFY(!undo.error.isEmpty());
    QString err;
    QCOMPARE(runCli({"resume", "--yes"}, &err), 1);
    QCOMPARE(runCli({"undo", "--yes"}, &err), 1);
    QVERIFY2(err.contains(QStringLiteral("строка %1 журнала").arg(row + 1)), qPrintable(err));
    QCOMPARE(snapshot(outside.path()), outsideBefore);
    QCOMPARE(snapshot(QStringLiteral(".")), insideBefore);
}

// Links put in the program's way: a journal that is a link is neither read nor written through;
// a unit folder that is a link gets no file moved into or out of it.
void TestJournal::linksAreNeverFollowed()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need privileges on Windows");
#endif
    QTemporaryDir outside;
    WorkingFolder folder;
    const Plan plan = stoppedRun(4, 2);
    QCOMPARE(plan.entries.size(), 4);
    const QByteArray journalText = readAll(JournalFileName());

    // The journal a link to a whole journal elsewhere: not read.
    writeFile(outside.filePath("journal.txt"), journalText);
    QVERIFY(QFile::rename(JournalFileName(), "journal.kept"));
    QVERIFY(QFile::link(outside.filePath("journal.txt"), JournalFileName()));
    Journal journal;
    QString error;
    QVERIFY(!ReadJournal(JournalFileName(), &journal, &error));
    QVERIFY(error.contains(JournalFileName()));
    QVERIFY(!FindUnfinishedJournal(&journal));

    // A new run writes its journal in place of the link, never through it.
    QVERIFY(QFile::remove(JournalFileName()));
    writeFile(outside.filePath("victim.txt"), "the operator's file");
    QVERIFY(QFile::link(outside.filePath("victim.txt"), JournalFileName()));
    QVERIFY(QFile::rename("journal.kept", "journal.again"));
    const Journal kept = [] {
        Journal j;
        QFile::copy("journal.again", "j.txt");
        ReadJournal("j.txt", &j);
        return j;
    }();
    QVERIFY(WriteJournal(JournalFileName(), kept));
    QCOMPARE(readAll(outside.filePath("victim.txt")), QByteArray("the operator's file"));
    QVERIFY(!QFileInfo(JournalFileName()).isSymLink());
    QCOMPARE(readAll(JournalFileName()), journalText);

    // The unit's folder replaced by a link to a folder outside: resume and undo refuse.
    QVERIFY(QFile::rename(Stem, outside.filePath("unit")));
    QVERIFY(QFile::link(outside.filePath("unit"), Stem));
    const auto outsideBefore = snapshot(outside.path());
    const auto frontBefore = snapshot(QStringLiteral("FRONT"));
    const RenameResult finished = FinishRename(JournalFileName());
    QCOMPARE(finished.kind, RenameResult::Failed);
    QVERIFY2(finished.refusal.contains(QStringLiteral("ссылка")), qPrintable(finished.refusal));
    const UndoResult undone = UndoRename(JournalFileName());
    QVERIFY(!undone.ok());
    QVERIFY(undone.refusal.contains(QStringLiteral("ссылка")));
    QVERIFY(told(undone).contains(QStringLiteral("ссылка")));
    QCOMPARE(snapshot(outside.path()), outsideBefore);
    QCOMPARE(snapshot(QStringLiteral("FRONT")), frontBefore);
}

// The unit's own folder given as the folder of the scans, after a rename of the unit: refused
// before anything moves, saying what to do; the earlier run stays undoable.
void TestJournal::scansInTheUnitFolderRefused_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("throughLink"); // FRONT2, a link to the unit's folder
    QTest::newRow("move") << false << false;
    QTest::newRow("copy") << true << false;
#ifndef Q_OS_WIN
    QTest::newRow("move, through a link") << false << true;
#endif
}

void TestJournal::scansInTheUnitFolderRefused()
{
    QFETCH(bool, copy);
    QFETCH(bool, throughLink);
    WorkingFolder folder;
    addDistinctScans(5);
    const auto before = scansOfFront();
    const Plan first = Prepare(fieldsOfTest()).plan;
    QCOMPARE(RenamePlan(first, Stem, true, [] { return false; }).kind, RenameResult::Succeeded);
    const QByteArray firstJournal = readAll(JournalFileName());

    JobFields fields = fieldsOfTest();
    fields.front = Stem;
    if (throughLink) {
        QVERIFY(QFile::link(Stem, "FRONT2"));
        fields.front = QStringLiteral("FRONT2");
    }
    fields.ext = QStringLiteral("JPG");
    const PrepareResult second = Prepare(fields);
    QCOMPARE(second.kind, PrepareResult::Done);
    const auto unitBefore = snapshot(Stem);
    const RenameResult result = RenamePlan(second.plan, Stem, true, [copy] { return copy; });
    QCOMPARE(result.kind, RenameResult::Failed);
    QVERIFY2(result.refusal.contains(QStringLiteral("это папка дела")) && result.refusal.contains(QStringLiteral("Отмените")),
             qPrintable(result.refusal));
    QCOMPARE(told(result), result.refusal);
    QVERIFY(result.lineOk.isEmpty());
    QCOMPARE(snapshot(Stem), unitBefore);
    QCOMPARE(readAll(JournalFileName()), firstJournal);

    // A journal made by hand for such a run is refused as well.
    Journal journal;
    QVERIFY(ReadJournal(JournalFileName(), &journal));
    Journal inPlace = journal;
    for (JournalLine& line : inPlace.lines)
        line.source = (throughLink ? QStringLiteral("FRONT2/") : Stem + QLatin1Char('/')) + QFileInfo(line.target).fileName();
    inPlace.end = Journal::End::None;
    inPlace.written.clear();
    if (!throughLink) {
        QString error;
        QVERIFY(!WriteJournal("other-journal.txt", inPlace, &error));
        QVERIFY(error.contains(QStringLiteral("лежит в папке дела")));
    } else {
        QVERIFY(WriteJournal("other-journal.txt", inPlace));
        QVERIFY(!FinishRename("other-journal.txt").refusal.isEmpty());
        QVERIFY(!UndoRename("other-journal.txt").refusal.isEmpty());
        QCOMPARE(snapshot(Stem), unitBefore);
    }

    // foliant-cli, forced past its warnings, refuses the same.
    if (!throughLink) {
        QString err;
        QCOMPARE(runCli(QStringList{"rename", "--yes", "--force", "front=" + Stem,
                                    QStringLiteral("withcopy=%1").arg(copy ? 1 : 0)} + Fields, &err), 1);
        QVERIFY2(err.contains(QStringLiteral("это папка дела")), qPrintable(err));
        QCOMPARE(snapshot(Stem), unitBefore);
        QCOMPARE(readAll(JournalFileName()), firstJournal);
    }

    // The first run is undone whole.
    QVERIFY(UndoRename(JournalFileName()).ok());
    if (throughLink)
        QVERIFY(QFile::remove("FRONT2"));
    QFile::remove("other-journal.txt");
    checkEveryScanOnce(first, before, false, false);
}

// Day 1 moves a unit; day 2 copies new scans with the same fields: the day-1 scans stay as they
// were, and undoing day 2 leaves them too.
void TestJournal::copyNeverReplacesAnEarlierRun()
{
    WorkingFolder folder;
    addDistinctScans(3);
    const Plan day1 = Prepare(fieldsOfTest()).plan;
    QCOMPARE(RenamePlan(day1, Stem, true, [] { return false; }).kind, RenameResult::Succeeded);
    const auto unitDay1 = snapshot(Stem);

    // Day 2: five new scans, other bytes.
    QDir().mkpath("FRONT");
    for (int i = 1; i <= 5; ++i)
        writeFile(QStringLiteral("FRONT/IMG_%1.JPG").arg(i), "day 2 scan " + QByteArray::number(i));
    const auto front = scansOfFront();
    const Plan day2 = Prepare(fieldsOfTest()).plan;
    QVector<bool> free; // the lines whose names day 1 did not take
    for (const PlanEntry& entry : day2.entries)
        free.append(!unitDay1.contains(entry.newName));
    QVERIFY(free.count(false) >= 2);
    const RenameResult result = RenamePlan(day2, Stem, true, [] { return true; });
    QCOMPARE(result.kind, RenameResult::Failed);
    QCOMPARE(result.lineOk, free);
    for (auto it = unitDay1.cbegin(); it != unitDay1.cend(); ++it)
        QCOMPARE(readAll(Stem + QLatin1Char('/') + it.key()), it.value());

    const UndoResult undo = UndoRename(JournalFileName());
    QVERIFY2(undo.ok(), qPrintable(told(undo)));
    QCOMPARE(undo.undone, int(free.count(true)));
    QCOMPARE(snapshot(Stem), unitDay1);
    QCOMPARE(scansOfFront(), front);
}

// A run stopped after two files; the other scans of FRONT are replaced by rescans before it is
// finished: those lines are refused, named and left alone.
void TestJournal::finishLeavesReplacedSources_data()
{
    QTest::addColumn<bool>("sameSize"); // the rescan has the planned size, only its time differs
    QTest::addColumn<bool>("copy");
    QTest::newRow("other size and time") << false << false;
    QTest::newRow("same size, other time") << true << false;
    QTest::newRow("copy, same size, other time") << true << true;
}

void TestJournal::finishLeavesReplacedSources()
{
    QFETCH(bool, sameSize);
    QFETCH(bool, copy);
    WorkingFolder folder;
    const Plan plan = stoppedRun(5, 2, copy);
    QCOMPARE(plan.entries.size(), 5);
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
    for (int i = 2; i < 5; ++i) {
        const QString source = QDir::fromNativeSeparators(plan.entries.at(i).source);
        QByteArray rescan = readAll(source);
        rescan.replace(0, 4, "RESC");
        if (!sameSize)
            rescan += "longer";
        writeFile(source, rescan);
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(later, QFileDevice::FileModificationTime));
    }
    const auto front = scansOfFront();

    const RenameResult result = FinishRename(JournalFileName());
    QCOMPARE(result.kind, RenameResult::Failed);
    QCOMPARE(result.lineOk, (QVector<bool>{true, true, false, false, false}));
    QCOMPARE(result.shownProblems.size(), 3);
    const QString message = told(result);
    for (int i = 2; i < 5; ++i) {
        QVERIFY2(message.contains(plan.entries.at(i).source), qPrintable(message));
        QVERIFY(!QFileInfo::exists(TargetPath(Stem, plan.entries.at(i).newName)));
    }
    QVERIFY(message.contains(QStringLiteral("изменён или заменён")));
    QMap<QString, QByteArray> frontNow;
    for (auto it = front.cbegin(); it != front.cend(); ++it)
        frontNow.insert(QFileInfo(it.key()).fileName(), it.value());
    QCOMPARE(snapshot(QStringLiteral("FRONT")), frontNow);
    QVERIFY(!QFileInfo::exists(CertificatePath(Stem)));
    Journal journal;
    QVERIFY(FindUnfinishedJournal(&journal));

    // Undo brings back what was moved and leaves the rescans.
    const UndoResult undo = UndoRename(JournalFileName());
    QVERIFY2(undo.ok(), qPrintable(told(undo)));
    QCOMPARE(undo.undone, 2);
    QVERIFY(!QDir(Stem).exists());
    for (auto it = front.cbegin(); it != front.cend(); ++it)
        QCOMPARE(readAll(it.key()), it.value());
}

// The sheets of a run at undo: removed when they are the run's own, also when the journal lacks
// its end record; an edited sheet stays, is named, and undo is not reported done.
void TestJournal::undoKeepsWhatIsNotTheRuns_data()
{
    QTest::addColumn<bool>("endRecord");
    QTest::addColumn<QString>("edit"); // "", "sheet", "manifest"
    QTest::newRow("ended") << true << "";
    QTest::newRow("no end record") << false << "";
    QTest::newRow("ended, sheet edited") << true << "sheet";
    QTest::newRow("no end record, sheet edited") << false << "sheet";
    QTest::newRow("ended, manifest edited") << true << "manifest";
    QTest::newRow("ended, another run's manifest of as many names") << true << "other manifest";
}

void TestJournal::undoKeepsWhatIsNotTheRuns()
{
    QFETCH(bool, endRecord);
    QFETCH(QString, edit);
    WorkingFolder folder;
    addDistinctScans(3);
    const auto front = scansOfFront();
    const Plan plan = Prepare(fieldsOfTest()).plan;
    RenameOptions options;
    options.withSha = true;
    QCOMPARE(RenamePlan(plan, Stem, true, [] { return false; }, {}, options).kind, RenameResult::Succeeded);
    if (!endRecord) {
        // Cut short between the sheets and the end record.
        QByteArray text = readAll(JournalFileName());
        text.truncate(text.indexOf("plan\t"));
        text += "plan\t3\n";
        writeFile(JournalFileName(), text);
        Journal journal;
        QVERIFY(ReadJournal(JournalFileName(), &journal));
        QCOMPARE(journal.end, Journal::End::None);
    }
    const QString edited = edit == "sheet" ? CertificatePath(Stem) : edit.endsWith("manifest") ? ManifestPath(Stem) : QString();
    if (edit == "other manifest") {
        QByteArray other;
        for (int i = 1; i <= 3; ++i)
            other += QByteArray(64, 'a') + "  OTHER_" + QByteArray::number(i) + ".JPG\n";
        writeFile(edited, other);
    } else if (!edited.isEmpty()) {
        writeFile(edited, readAll(edited) + "edited by hand\r\n");
    }
    const QByteArray editedContent = edited.isEmpty() ? QByteArray() : readAll(edited);

    const UndoResult undo = UndoRename(JournalFileName());
    QCOMPARE(undo.undone, 3);
    for (auto it = front.cbegin(); it != front.cend(); ++it)
        QCOMPARE(readAll(it.key()), it.value());
    if (edited.isEmpty()) {
        QVERIFY2(undo.ok(), qPrintable(told(undo)));
        QVERIFY(!QDir(Stem).exists());
        QVERIFY(!QFileInfo::exists(JournalFileName()));
        return;
    }
    QVERIFY(!undo.ok());
    QCOMPARE(undo.problems.size(), 1);
    QVERIFY2(undo.problems.first().contains(QDir::toNativeSeparators(edited)) && undo.problems.first().contains("изменён"),
             qPrintable(undo.problems.first()));
    QCOMPARE(readAll(edited), editedContent);
    QVERIFY(QFileInfo::exists(JournalFileName()));
    QCOMPARE(int(QDir(Stem).entryList(QDir::Files).size()), 1);
}

// Failures after the last file: a sheet or manifest that cannot be written, an end record that
// cannot be written, a digest that is not whole. None is reported as success or recorded as done.
void TestJournal::failuresAreSaid_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("certifying sheet cannot be written") << "sheet";
    QTest::newRow("certifying sheet not as written when read back") << "sheet read back";
    QTest::newRow("manifest write fails") << "manifest";
    QTest::newRow("end record cannot be written") << "end";
    QTest::newRow("manifest with an empty digest") << "empty digest";
}

void TestJournal::failuresAreSaid()
{
    QFETCH(QString, fault);
    WorkingFolder folder;
    if (fault == "empty digest") {
        QString error;
        QVERIFY(!WriteManifest("m.txt", {"a.JPG", "b.JPG"}, {QByteArray(32, 'x'), QByteArray()}, &error));
        QVERIFY(error.contains("b.JPG"));
        QVERIFY(!WriteManifest("m.txt", {"a.JPG", "b.JPG"}, {QByteArray(32, 'x')}, &error));
        QVERIFY(!QFileInfo::exists("m.txt"));
        return;
    }
    const Plan plan = stoppedRun(3, 1);
    QCOMPARE(plan.entries.size(), 3);
    if (fault == "sheet")
        QVERIFY(QDir().mkpath(CertificatePath(Stem) + "/inner"));
    if (fault == "sheet read back") {
        // The sheet changes on the disk between its write and the look back at it.
        FolderSyncTestHook = [](const QString&) {
            QFile sheet(CertificatePath(Stem));
            if (sheet.exists() && sheet.open(QIODevice::Append))
                sheet.write("x");
        };
    }
    if (fault == "manifest") {
        // The second write of the manifest's part fails with "no space".
        struct Hook {
            static int fail(FaultPoint point, const QString& path)
            {
                static int writes = 0;
                if (point != FaultPoint::Write || !path.contains("_sha256.txt"))
                    return 0;
                return ++writes >= 1 ? ENOSPC : 0;
            }
        };
        PlatformFaultTestHook = &Hook::fail;
    }
    if (fault == "end") {
        struct Hook {
            static int fail(FaultPoint point, const QString& path)
            {
                return point == FaultPoint::Write && path == JournalFileName() ? EIO : 0;
            }
        };
        PlatformFaultTestHook = &Hook::fail;
    }
    const RenameResult result = FinishRename(JournalFileName());
    PlatformFaultTestHook = nullptr;
    FolderSyncTestHook = nullptr;
    QVERIFY(result.kind != RenameResult::Succeeded);
    Journal journal;
    QVERIFY(ReadJournal(JournalFileName(), &journal));
    QVERIFY(journal.unfinished());
    if (fault.startsWith("sheet")) {
        QCOMPARE(result.kind, RenameResult::CertificateNotWritten);
        QCOMPARE(journal.end, Journal::End::Failed);
    }
    if (fault == "manifest") {
        QCOMPARE(result.kind, RenameResult::ManifestNotWritten);
        QVERIFY(!QFileInfo::exists(ManifestPath(Stem)));
        QVERIFY(ManifestNotWrittenMessage(result.manifestPath, result.manifestError).contains(qt_error_string(ENOSPC)));
        QCOMPARE(journal.end, Journal::End::Failed);
    }
    if (fault == "end") {
        QCOMPARE(result.kind, RenameResult::JournalError);
        QVERIFY(result.journalError.contains(JournalFileName()) && result.journalError.contains(qt_error_string(EIO)));
        QCOMPARE(told(result), result.journalError);
        QCOMPARE(journal.end, Journal::End::None);
    }
    // Finished right once the fault is gone.
    if (fault == "sheet")
        QVERIFY(QDir(CertificatePath(Stem)).removeRecursively());
    QCOMPARE(FinishRename(JournalFileName()).kind, RenameResult::Succeeded);
    QVERIFY(ReadJournal(JournalFileName(), &journal));
    QCOMPARE(journal.end, Journal::End::Done);
    QCOMPARE(VerifyFolder(Stem).ok(), true);
}

// A new run whose journal cannot be written (each step of the write fails in turn) touches
// nothing, and the journal of the last run is still there to undo it.
void TestJournal::failedJournalWriteKeepsTheLastRun_data()
{
    QTest::addColumn<int>("point");
    QTest::newRow("open") << int(FaultPoint::Open);
    QTest::newRow("write") << int(FaultPoint::Write);
    QTest::newRow("fsync") << int(FaultPoint::Sync);
    QTest::newRow("rename") << int(FaultPoint::Rename);
}

void TestJournal::failedJournalWriteKeepsTheLastRun()
{
    QFETCH(int, point);
    WorkingFolder folder;
    addDistinctScans(3);
    const auto day1 = scansOfFront();
    const Plan first = Prepare(fieldsOfTest()).plan;
    QCOMPARE(RenamePlan(first, Stem, true, [] { return false; }).kind, RenameResult::Succeeded);
    const QByteArray journal = readAll(JournalFileName());

    writeFile("FRONT/IMG_1.JPG", "next unit");
    JobFields fields = fieldsOfTest();
    fields.delo = QStringLiteral("46");
    const Plan second = Prepare(fields).plan;
    QCOMPARE(second.entries.size(), 1);
    struct Hook {
        static int fail(FaultPoint at, const QString& path)
        {
            return at == FaultPlan::point && path.contains(JournalFileName()) ? EIO : 0;
        }
    };
    FaultPlan::point = FaultPoint(point);
    PlatformFaultTestHook = &Hook::fail;
    const RenameResult result = RenamePlan(second, BuildNameStem(fields), true, [] { return false; });
    PlatformFaultTestHook = nullptr;
    QCOMPARE(result.kind, RenameResult::JournalError);
    QVERIFY(result.journalError.contains(qt_error_string(EIO)));
    QCOMPARE(readAll("FRONT/IMG_1.JPG"), QByteArray("next unit"));
    QCOMPARE(readAll(JournalFileName()), journal);
    QCOMPARE(QDir().entryList({".*foliant-part*"}, QDir::Files | QDir::Hidden), QStringList());

    QVERIFY(QFile::remove("FRONT/IMG_1.JPG"));
    QVERIFY(UndoRename(JournalFileName()).ok());
    checkEveryScanOnce(first, day1, false, false);
}

// A stop request ends a rename, a finish or an undo after the file in hand: the journal stays
// unfinished, no part file is left, and the run can be finished or undone.
void TestJournal::stopBetweenFiles_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<int>("stopAfter");
    QTest::newRow("move, at once") << false << 0;
    QTest::newRow("move, after 3") << false << 3;
    QTest::newRow("copy, after 4") << true << 4;
}

void TestJournal::stopBetweenFiles()
{
    QFETCH(bool, copy);
    QFETCH(int, stopAfter);
    WorkingFolder folder;
    addDistinctScans(6);
    const auto before = scansOfFront();
    const Plan plan = Prepare(fieldsOfTest()).plan;
    RenameOptions options;
    options.withSha = true;
    const RenameResult result = RenamePlan(plan, Stem, true, [copy] { return copy; }, ::stopAfter(stopAfter), options);
    QCOMPARE(result.kind, RenameResult::Stopped);
    QCOMPARE(result.planLines, stopAfter);
    QCOMPARE(result.lineOk, QVector<bool>(stopAfter, true));
    QCOMPARE(int(QDir(Stem).entryList(QDir::Files | QDir::Hidden).size()), stopAfter);
    Journal journal;
    int done = 0;
    QVERIFY(FindUnfinishedJournal(&journal, &done));
    QCOMPARE(done, stopAfter);

    // A finish stopped after one more file, then finished.
    const RenameResult again = FinishRename(JournalFileName(), ::stopAfter(stopAfter + 1));
    QCOMPARE(again.kind, RenameResult::Stopped);
    QCOMPARE(int(QDir(Stem).entryList(QDir::Files | QDir::Hidden).size()), stopAfter + 1);
    QCOMPARE(FinishRename(JournalFileName()).kind, RenameResult::Succeeded);
    checkEveryScanOnce(plan, before, true, copy);

    // An undo stopped after two lines keeps the journal; the next one ends it.
    const UndoResult stopped = UndoRename(JournalFileName(), ::stopAfter(2));
    QVERIFY(stopped.stopped && !stopped.ok());
    QCOMPARE(stopped.undone, 2);
    QVERIFY(QFileInfo::exists(JournalFileName()));
    QVERIFY(told(stopped).contains(QStringLiteral("остановлена")));
    QVERIFY(UndoRename(JournalFileName()).ok());
    checkEveryScanOnce(plan, before, false, copy);
}

// Each call of one kind (open, write, flush, rename, remove, stat, read, a read of a listing) made by a rename, a finish (also
// of a move cut short, whose leftover source is removed) or an undo fails in turn with EIO. Each run either says it failed or ends right; a later finish
// or undo without faults ends right, with every scan exactly once.
void TestJournal::injectedFaults_data()
{
    QTest::addColumn<QString>("job"); // "rename", "rename copy", "finish", "finish doubled", "undo"
    QTest::addColumn<int>("point");
    const QList<QPair<const char*, FaultPoint>> points{{"open", FaultPoint::Open},     {"write", FaultPoint::Write},
                                                      {"fsync", FaultPoint::Sync},     {"rename", FaultPoint::Rename},
                                                      {"unlink", FaultPoint::Remove}, {"stat", FaultPoint::Stat},
                                                      {"read", FaultPoint::Read}};
    for (const char* job : {"rename", "rename copy", "finish", "finish doubled", "undo"}) {
        for (const auto& point : points)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(job, point.first))) << QString(job) << int(point.second);
        QTest::newRow(qPrintable(QStringLiteral("%1, listing").arg(job))) << QString(job) << FaultPlan::Listing;
    }
}

void TestJournal::injectedFaults()
{
    QFETCH(QString, job);
    QFETCH(int, point);
    const bool copy = job == "rename copy";
    const int count = 4;
    RenameOptions options;
    options.withSha = true;

    // Sets up the folder as the job finds it; returns the plan.
    const auto setUp = [&](QHash<QString, QByteArray>* before) {
        Plan plan;
        if (job.startsWith("finish")) {
            plan = stoppedRun(count, 1, copy);
            if (plan.entries.size() == count && job == "finish doubled") {
                // A move cut short after its copy: the scan whole under both names.
                if (!QFile::copy(plan.entries.at(1).source, TargetPath(Stem, plan.entries.at(1).newName)))
                    return Plan();
            }
            // The scan moved already is counted as FRONT held it.
            before->insert(QDir::fromNativeSeparators(plan.entries.at(0).source),
                           readAll(TargetPath(Stem, plan.entries.at(0).newName)));
            for (const QString& name : QDir("FRONT").entryList(QDir::Files))
                before->insert("FRONT/" + name, readAll("FRONT/" + name));
        } else {
            addDistinctScans(count);
            *before = scansOfFront();
            plan = Prepare(fieldsOfTest()).plan;
            if (job == "undo" && RenamePlan(plan, Stem, true, [] { return false; }, {}, options).kind != RenameResult::Succeeded)
                return Plan();
        }
        return plan;
    };
    const auto runJob = [&](const Plan& plan) -> bool { // true: the job says it succeeded
        if (job.startsWith("rename"))
            return RenamePlan(plan, Stem, true, [copy] { return copy; }, {}, options).kind == RenameResult::Succeeded;
        if (job.startsWith("finish"))
            return FinishRename(JournalFileName()).kind == RenameResult::Succeeded;
        return UndoRename(JournalFileName()).ok();
    };

    // First the calls are counted, then each fails in turn.
    int calls = 0;
    {
        WorkingFolder folder;
        QHash<QString, QByteArray> before;
        const Plan plan = setUp(&before);
        QCOMPARE(plan.entries.size(), count);
        FaultPlan::arm(point, -1);
        QVERIFY(runJob(plan));
        calls = FaultPlan::calls;
        FaultPlan::disarm();
    }
    int saidFailed = 0;
    for (int k = 0; k < calls; ++k) {
        WorkingFolder folder;
        QHash<QString, QByteArray> before;
        const Plan plan = setUp(&before);
        QCOMPARE(plan.entries.size(), count);
        FaultPlan::arm(point, k);
        const bool succeeded = runJob(plan);
        FaultPlan::disarm();
        const bool undo = job == "undo";
        if (succeeded) { // then the result must be right already
            checkEveryScanOnce(plan, before, !undo, copy);
            if (!undo) {
                Journal journal;
                QVERIFY(ReadJournal(JournalFileName(), &journal));
                QCOMPARE(journal.end, Journal::End::Done);
                QVERIFY(VerifyFolder(Stem).ok());
            }
        } else {
            ++saidFailed;
        }
        // A later run without faults ends right.
        if (undo) {
            if (QFileInfo::exists(JournalFileName()))
                QVERIFY2(UndoRename(JournalFileName()).ok(), qPrintable(told(UndoRename(JournalFileName()))));
            checkEveryScanOnce(plan, before, false, copy);
        } else {
            Journal journal;
            if (FindUnfinishedJournal(&journal)) {
                const RenameResult finished = FinishRename(JournalFileName());
                QVERIFY2(finished.kind == RenameResult::Succeeded, qPrintable(told(finished)));
            } else if (!succeeded) {
                // No journal was written (or it was whole and done): nothing was touched, or all is done.
                if (!QFileInfo::exists(JournalFileName()))
                    QCOMPARE(RenamePlan(plan, Stem, true, [copy] { return copy; }, {}, options).kind, RenameResult::Succeeded);
            }
            checkEveryScanOnce(plan, before, true, copy);
            QVERIFY(VerifyFolder(Stem).ok());
        }
    }
    qInfo("%s: %d injection points, %d said failed, %d ended right at once", QTest::currentDataTag(), calls, saidFailed,
          calls - saidFailed);
}

// Fails the `occurrence`-th flush of one file or folder ("folder:<path>", or "file:<text in its
// path>") with EIO, as the system's answer to that flush.
struct FlushFault {
    static QString at;
    static int occurrence;
    static int seen;
    static int hook(FaultPoint point, const QString& path)
    {
        if (point != FaultPoint::Sync)
            return 0;
        const bool folder = at.startsWith("folder:");
        const QString what = at.mid(at.indexOf(':') + 1);
        if (folder ? QDir::cleanPath(path) != QDir::cleanPath(what) : !path.contains(what))
            return 0;
        return seen++ == occurrence ? EIO : 0;
    }
};
QString FlushFault::at;
int FlushFault::occurrence = 0;
int FlushFault::seen = 0;

// A flush that fails at each point a rename, a copy or an undo flushes: it is said, and nothing
// that depends on it goes ahead (no move before the journal is on the disk, no success before the
// scans are). A later run without the fault ends right.
void TestJournal::failedFlushes_data()
{
    QTest::addColumn<QString>("job"); // "move", "copy", "undo"
    QTest::addColumn<QString>("at");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("outcome"); // "untouched", "unfinished", "sheet", "end", "undo kept", "journal gone"
    QTest::newRow("the journal's own flush") << "move" << "file:.foliant-journal.txt.foliant-part" << 0 << "untouched";
    QTest::newRow("the working folder after the journal") << "move" << "folder:." << 0 << "untouched";
    QTest::newRow("the scans' folder after the moves") << "move" << "folder:FRONT" << 0 << "unfinished";
    QTest::newRow("the unit folder after the moves") << "move" << "folder:" + Stem << 0 << "unfinished";
    QTest::newRow("the copies and their folder") << "copy" << "folder:" + Stem << 0 << "unfinished";
    QTest::newRow("the certifying sheet's flush") << "copy" << "file:_элз.TXT" << 0 << "sheet";
    QTest::newRow("the journal's end record") << "move" << "file:foliant-journal.txt" << 1 << "end";
    QTest::newRow("undo: the scans' folder") << "undo" << "folder:FRONT" << 0 << "undo kept";
    QTest::newRow("undo: the working folder once the unit folder is gone") << "undo" << "folder:." << 0 << "undo kept";
    QTest::newRow("undo: the working folder once the journal is gone") << "undo" << "folder:." << 2 << "journal gone";
}

void TestJournal::failedFlushes()
{
    QFETCH(QString, job);
    QFETCH(QString, at);
    QFETCH(int, occurrence);
    QFETCH(QString, outcome);
    WorkingFolder folder;
    addDistinctScans(4);
    const auto before = scansOfFront();
    const Plan plan = Prepare(fieldsOfTest()).plan;
    QCOMPARE(plan.entries.size(), 4);
    const bool copy = job == "copy";
    if (job == "undo")
        QCOMPARE(RenamePlan(plan, Stem, true, [] { return false; }).kind, RenameResult::Succeeded);

    FlushFault::at = at;
    FlushFault::occurrence = occurrence;
    FlushFault::seen = 0;
    PlatformFaultTestHook = &FlushFault::hook;
    if (job == "undo") {
        const UndoResult undo = UndoRename(JournalFileName());
        PlatformFaultTestHook = nullptr;
        QVERIFY(!undo.ok());
        const Outcome said = UndoOutcome(undo, OutcomeReader::Window);
        QVERIFY2(told(said).contains(qt_error_string(EIO)), qPrintable(told(said)));
        if (outcome == "journal gone") {
            // All is back and on the disk but the journal's removal: nothing is offered to go on with.
            QVERIFY(!said.unfinished);
            QVERIFY(!QFileInfo::exists(JournalFileName()));
        } else {
            QVERIFY(QFileInfo::exists(JournalFileName()));
            QVERIFY(UndoRename(JournalFileName()).ok());
        }
        checkEveryScanOnce(plan, before, false, false);
        return;
    }
    const RenameResult result = RenamePlan(plan, Stem, true, [copy] { return copy; });
    PlatformFaultTestHook = nullptr;
    QVERIFY2(FlushFault::seen > occurrence, "the flush was made");
    const QString message = told(result);
    QVERIFY2(message.contains(qt_error_string(EIO)) || result.certificateError.contains(qt_error_string(EIO)),
             qPrintable(message + result.certificateError));
    if (outcome == "untouched") {
        QCOMPARE(result.kind, RenameResult::JournalError);
        QCOMPARE(scansOfFront(), before);
        QCOMPARE(int(QDir(Stem).entryList(QDir::Files | QDir::Hidden).size()), 0);
        return;
    }
    QCOMPARE(result.kind, outcome == "unfinished" ? RenameResult::Failed
                 : outcome == "sheet"              ? RenameResult::CertificateNotWritten
                                                   : RenameResult::JournalError);
    Journal journal;
    QVERIFY(FindUnfinishedJournal(&journal));
    const RenameResult finished = FinishRename(JournalFileName());
    QVERIFY2(finished.kind == RenameResult::Succeeded, qPrintable(told(finished)));
    checkEveryScanOnce(plan, before, true, copy);
}

// A copy run cut short, one copy left empty (what a power cut leaves of a copy not yet on the
// disk): finishing and undoing name that copy and the reason, and keep the journal while it is
// there; a copy line recorded as failed by the finish is still judged by the disk.
void TestJournal::cutCopyIsNamed_data()
{
    QTest::addColumn<QStringList>("jobs"); // in turn: "finish", "undo", "cli resume", "cli undo"
    QTest::newRow("finish") << QStringList{"finish"};
    QTest::newRow("undo") << QStringList{"undo"};
    QTest::newRow("finish, then undo") << QStringList{"finish", "undo"};
    QTest::newRow("foliant-cli resume, then undo") << QStringList{"cli resume", "cli undo"};
}

void TestJournal::cutCopyIsNamed()
{
    QFETCH(QStringList, jobs);
    WorkingFolder folder;
    const Plan plan = stoppedRun(4, 2, true);
    QCOMPARE(plan.entries.size(), 4);
    const QString emptied = TargetPath(Stem, plan.entries.at(1).newName);
    QFile cut(emptied);
    QVERIFY(cut.open(QIODevice::ReadWrite) && cut.resize(0));
    cut.close();
    const QString named = QDir::toNativeSeparators(emptied);

    for (const QString& job : jobs) {
        QString said;
        if (job == "finish") {
            const RenameResult result = FinishRename(JournalFileName());
            QCOMPARE(result.kind, RenameResult::Failed);
            said = told(result);
        } else if (job == "undo") {
            const UndoResult result = UndoRename(JournalFileName());
            QVERIFY(!result.ok());
            QCOMPARE(result.undone, 0);
            said = told(result);
        } else {
            QCOMPARE(runCli({job.mid(4), "--yes"}, &said), 1);
        }
        QVERIFY2(said.contains(named) && said.contains(QStringLiteral("копия отличается")), qPrintable(job + ": " + said));
        QVERIFY(QFileInfo::exists(JournalFileName()));
        QCOMPARE(readAll(emptied), QByteArray());
    }
    // Once the empty copy is gone, the run is undone whole.
    QVERIFY(QFile::remove(emptied));
    QVERIFY(UndoRename(JournalFileName()).ok());
    QVERIFY(!QDir(Stem).exists());
}

// Scans in a folder outside the working folder (another disk): renamed, finished and undone as
// those of FRONT. The journal names their folder once and each source as a bare name in it, and a
// journal that names anything else is refused whole.
void TestJournal::scansOutsideTheWorkingFolder_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("then"); // "finish, undo", "cli", or "tamper" with a pattern and its replacement
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::newRow("move: finish, then undo") << false << "finish, undo" << "" << "";
    QTest::newRow("copy: finish, then undo") << true << "finish, undo" << "" << "";
    QTest::newRow("foliant-cli: resume, undo, rename, undo") << false << "cli" << "" << "";
    QTest::newRow("a source with a folder") << false << "tamper" << "^(move\\t)IMG_3\\.JPG" << "\\1../IMG_3.JPG";
    QTest::newRow("a scans folder that is relative") << false << "tamper" << "^scans\\t.*$" << "scans\tFRONT";
    QTest::newRow("a scans folder climbing up") << false << "tamper" << "^scans\\t(.*)$" << "scans\t\\1/../x";
}

void TestJournal::scansOutsideTheWorkingFolder()
{
    QFETCH(bool, copy);
    QFETCH(QString, then);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString scans = QDir(outside.path()).canonicalPath();
    for (int i = 1; i <= 4; ++i) {
        FakeScan scan;
        scan.size = 3000 + i;
        scan.tag = "outside scan " + QByteArray::number(i);
        QVERIFY(scan.write(scans + QStringLiteral("/IMG_%1.JPG").arg(i)));
    }
    const auto before = snapshot(scans);
    WorkingFolder folder;
    JobFields fields = fieldsOfTest();
    fields.front = scans;
    const PrepareResult prepared = Prepare(fields);
    QCOMPARE(prepared.kind, PrepareResult::Done);
    QCOMPARE(prepared.plan.entries.size(), 4);
    const RenameResult stopped = RenamePlan(prepared.plan, Stem, true, [copy] { return copy; }, stopAfter(2));
    QCOMPARE(stopped.kind, RenameResult::Stopped);
    const QString journalText = QString::fromUtf8(readAll(JournalFileName()));
    QVERIFY2(journalText.contains("\nscans\t" + scans + "\n") && journalText.contains("\tIMG_1.JPG\t"),
             qPrintable(journalText));

    const auto unitHolds = [&](int count) {
        QCOMPARE(int(QDir(Stem).entryList({QStringLiteral("*.JPG")}, QDir::Files).size()), count);
    };
    if (then == "tamper") {
        QString tampered = journalText;
        tampered.replace(QRegularExpression(pattern, QRegularExpression::MultilineOption), replacement);
        QVERIFY(tampered != journalText);
        writeFile(JournalFileName(), tampered.toUtf8());
        const auto scansNow = snapshot(scans);
        Journal journal;
        QString error;
        QVERIFY(!ReadJournal(JournalFileName(), &journal, &error));
        QVERIFY2(error.contains(QStringLiteral("отклонён")), qPrintable(error));
        QCOMPARE(FinishRename(JournalFileName()).kind, RenameResult::JournalError);
        QVERIFY(!UndoRename(JournalFileName()).error.isEmpty());
        QCOMPARE(snapshot(scans), scansNow);
        unitHolds(2);
        return;
    }
    if (then == "cli") {
        QCOMPARE(runCli({"resume", "--yes"}), 0);
        unitHolds(4);
        QCOMPARE(runCli({"undo", "--yes"}), 0);
        QCOMPARE(snapshot(scans), before);
        QString err;
        QCOMPARE(runCli(QStringList{"rename", "--yes", "front=" + scans} + Fields, &err), 0);
        unitHolds(4);
        QCOMPARE(runCli({"undo", "--yes"}), 0);
    } else {
        QCOMPARE(FinishRename(JournalFileName()).kind, RenameResult::Succeeded);
        unitHolds(4);
        QCOMPARE(int(QDir(scans).entryList(QDir::Files).size()), copy ? 4 : 0);
        const UndoResult undo = UndoRename(JournalFileName());
        QVERIFY2(undo.ok(), qPrintable(told(undo)));
    }
    QCOMPARE(snapshot(scans), before);
    QVERIFY(!QDir(Stem).exists());
    QVERIFY(!QFileInfo::exists(JournalFileName()));
}

// A read of a folder's listing that fails half-way is an error, never the end of the folder: each
// user refuses, naming the folder and the system's reason, and nothing moves. The folder holds
// more entries than the listing reads before it fails.
void TestJournal::listingErrorRefuses_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("folder"); // whose listing fails
    QTest::newRow("prepare") << "prepare" << "FRONT";
    QTest::newRow("the second look before Rename") << "second look" << "FRONT";
    QTest::newRow("the count of the unit's files before Rename") << "unit count" << Stem;
    QTest::newRow("finish") << "finish" << Stem;
    QTest::newRow("undo") << "undo" << Stem;
    QTest::newRow("verify") << "verify" << Stem;
}

void TestJournal::listingErrorRefuses()
{
    QFETCH(QString, user);
    QFETCH(QString, folder);
    WorkingFolder work;
    const Plan plan = stoppedRun(8, 4);
    QCOMPARE(plan.entries.size(), 8);
    if (user == "verify")
        QCOMPARE(FinishRename(JournalFileName()).kind, RenameResult::Succeeded);
    const auto before = snapshot(QStringLiteral("."));
    static QString failing;
    failing = folder;
    FolderReadFaultTestHook = [](const QString& listed, int entriesRead) {
        return QDir::fromNativeSeparators(listed) == failing && entriesRead == 3 ? EIO : 0;
    };
    QString said;
    if (user == "prepare") {
        const PrepareResult result = Prepare(fieldsOfTest());
        QCOMPARE(result.kind, PrepareResult::Error);
        QVERIFY(result.plan.entries.isEmpty());
        said = result.message;
    } else if (user == "second look") {
        QVERIFY(!SourcesUnchanged(plan, QStringLiteral("FRONT"), QStringLiteral("JPG")));
        QString problem;
        QVERIFY(ListSourceFiles(QStringLiteral("FRONT"), QStringLiteral("JPG"), nullptr, &problem).isEmpty());
        said = problem;
    } else if (user == "unit count") {
        QCOMPARE(FilesOfStemInOutputFolder(Stem, &said), -1);
    } else if (user == "finish") {
        const RenameResult result = FinishRename(JournalFileName());
        QCOMPARE(result.kind, RenameResult::Failed);
        said = told(result);
    } else if (user == "undo") {
        const UndoResult result = UndoRename(JournalFileName());
        QVERIFY(!result.ok());
        said = told(result);
    } else {
        const VerifyResult result = VerifyFolder(Stem);
        QVERIFY(!result.ok());
        said = VerifyReport(result).join(QLatin1Char('\n'));
    }
    FolderReadFaultTestHook = nullptr;
    QVERIFY2(said.contains(QStringLiteral("«%1»").arg(QDir::toNativeSeparators(folder))) && said.contains(qt_error_string(EIO)),
             qPrintable(said));
    QCOMPARE(snapshot(QStringLiteral(".")), before);
    if (user == "finish" || user == "undo") { // the journal still finishes and undoes the run
        Journal journal;
        QVERIFY(FindUnfinishedJournal(&journal));
    }
}

// What an undo leaves is removed or named: the part file of a journal write that a kill cut
// short, and the empty unit folder that cannot be removed (the undo is then not said done and
// its journal stays).
void TestJournal::undoLeavesNothingUnsaid_data()
{
    QTest::addColumn<QString>("leftover");
    QTest::newRow("the part file of a journal write cut short") << "journal part";
    QTest::newRow("the empty unit folder cannot be removed") << "unit folder";
}

void TestJournal::undoLeavesNothingUnsaid()
{
    QFETCH(QString, leftover);
    WorkingFolder work;
    const Plan plan = stoppedRun(3, 2);
    QCOMPARE(plan.entries.size(), 3);
    const QString part = PartFileName(JournalFileName());
    if (leftover == "journal part")
        writeFile(part, "FOLIANT-JOURNAL 1\nstem\t" + Stem.toUtf8() + "\nmove\tFRONT/IMG_1.JPG");
    if (leftover == "unit folder") {
        PlatformFaultTestHook = [](FaultPoint point, const QString& path) {
            return point == FaultPoint::Remove && path == Stem ? EBUSY : 0;
        };
    }
    const UndoResult result = UndoRename(JournalFileName());
    PlatformFaultTestHook = nullptr;
    QCOMPARE(result.undone, 2);
    if (leftover == "journal part") {
        QVERIFY2(result.ok(), qPrintable(told(result)));
        QVERIFY(!QFileInfo::exists(part));
        QVERIFY(!QFileInfo::exists(JournalFileName()));
    } else {
        QVERIFY(!result.ok());
        const QString said = told(result);
        QVERIFY2(said.contains(QDir::toNativeSeparators(Stem)) && said.contains(qt_error_string(EBUSY)), qPrintable(said));
        QVERIFY(QFileInfo::exists(JournalFileName()));
        QVERIFY(UndoRename(JournalFileName()).ok()); // and once it can go, it goes
    }
    QVERIFY(!QDir(Stem).exists());
    QCOMPARE(int(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size()), 3);
}

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
