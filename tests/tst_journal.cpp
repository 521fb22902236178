// The rename journal: finishing or undoing an interrupted Rename (foliant-cli killed at random
// points of a move), the undo table, and the SHA-256 manifest checked by sha256sum and verify.

#include "apply/journal.h"
#include "apply/manifest.h"
#include "apply/renameplan.h"
#include "apply/resume.h"
#include "apply/undo.h"
#include "plan/prepare.h"
#include "planfixture.h"
#include "sheets/sheetnames.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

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
    if (!p.waitForFinished(120000))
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

} // namespace

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void journalRoundTrip();
    void journalNotWrittenTouchesNothing();
    void noPlanLineLeavesNoJournal();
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
};

void TestJournal::journalRoundTrip()
{
    WorkingFolder folder;
    Journal journal;
    journal.stem = Stem;
    journal.lzok = true;
    journal.withSha = true;
    journal.certificate = QStringList{QString(), QStringLiteral("ЭЛЕКТРОННЫЙ\tлист"), QStringLiteral("a\\b")};
    for (const QString& odd : {QStringLiteral("FRONT/IMG 1.JPG"), QStringLiteral("FRONT/tab\there.JPG"),
                               QStringLiteral("FRONT/line\nbreak\\x.JPG")}) {
        JournalLine line;
        line.source = odd;
        line.target = Stem + QStringLiteral("/") + QFileInfo(odd).fileName();
        line.copy = odd.contains(QLatin1Char('\t'));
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
    QVERIFY(RecordJournalEnd(JournalFileName(), journal, Journal::End::Done, {}, {QStringLiteral("x/y.TXT")}));
    {
        QFile file(JournalFileName());
        QVERIFY(file.open(QIODevice::Append));
        file.write("fail");
    }
    QVERIFY(ReadJournal(JournalFileName(), &back));
    QCOMPARE(back.end, Journal::End::Done);
    QVERIFY(back.failedLines.isEmpty());
    QCOMPARE(back.written, QStringList{"x/y.TXT"});

    // A plan cut short (no closing record) is refused.
    QByteArray text = readAll(JournalFileName());
    text.truncate(text.indexOf("plan\t"));
    writeFile(JournalFileName(), text);
    QString error;
    QVERIFY(!ReadJournal(JournalFileName(), &back, &error));
    QVERIFY(error.contains(JournalFileName()));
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

// foliant-cli moves a few hundred scans and is killed at a random point (after the k-th target
// appeared; -1: at once). Then the run is finished or undone, by the engine or by foliant-cli.
void TestJournal::killedMove_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("killAfter");
    QTest::addColumn<bool>("copy");
    const int count = 400;
    QRandomGenerator* random = QRandomGenerator::global();
    for (const char* then : {"finish", "cli resume", "undo", "cli undo"}) {
        QList<int> points{-1};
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
    QVERIFY(process.waitForStarted());
    if (killAfter >= 0) {
        const QString mark = TargetPath(Stem, plan.entries.at(killAfter).newName);
        // waitForFinished() also notices a program that ended before it got there.
        while (!QFileInfo::exists(mark) && !process.waitForFinished(0))
            QThread::yieldCurrentThread();
    }
    process.kill();
    process.waitForFinished();
    qInfo("killed with %d of %d scans in the output folder", int(QDir(Stem).entryList({"*.JPG"}, QDir::Files).size()), count);

    // Prepare again can no longer number what is left.
    QString err;
    if (QFileInfo::exists(JournalFileName())) {
        Journal journal;
        QVERIFY(ReadJournal(JournalFileName(), &journal));
        if (journal.unfinished()) {
            QCOMPARE(runCli(QStringList{"prepare"} + Fields, &err), 1);
            QVERIFY(err.contains("foliant-cli resume") && err.contains("foliant-cli undo"));
        }
    }

    if (then == "finish") {
        if (QFileInfo::exists(JournalFileName()))
            QCOMPARE(FinishRename(JournalFileName()).kind, RenameResult::Succeeded);
        else
            QCOMPARE(RenamePlan(plan, Stem, true, [copy] { return copy; }).kind, RenameResult::Succeeded);
    } else if (then == "cli resume") {
        const int code = runCli({"resume", "--yes"}, &err);
        if (code != 0) // killed before anything was journaled, or after the end: nothing to finish
            QCOMPARE(runCli(QStringList{"rename", "--yes"} + Fields), 0);
    } else if (then == "undo") {
        if (QFileInfo::exists(JournalFileName()))
            QVERIFY2(UndoRename(JournalFileName()).ok(), qPrintable(UndoOutcomeMessage(UndoRename(JournalFileName()))));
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
    QTest::newRow("copy over another file") << "both other" << true << true << true << QByteArray("scan");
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
    journal.lines.append(line);
    QDir().mkpath("FRONT");
    QDir().mkpath("OUT");
    if (state.startsWith("source") || state.startsWith("both"))
        writeFile(line.source, "scan");
    if (state == "target" || state == "both same")
        writeFile(line.target, "scan");
    if (state == "both other")
        writeFile(line.target, "other");
    if (state == "both copy")
        QVERIFY(QFile::copy(line.source, line.target)); // keeps the time on Linux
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

    const UndoResult result = UndoRename(JournalFileName());
    QCOMPARE(result.ok(), ok);
    if (!problem.isEmpty()) {
        QCOMPARE(result.problems.size(), 1);
        QVERIFY2(result.problems.first().contains(problem), qPrintable(result.problems.first()));
        QVERIFY(result.problems.first().contains(QDir::toNativeSeparators(target)));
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
    QVERIFY(check.waitForFinished());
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
    QCOMPARE(err, RenameFailedMessage() + "\n");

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

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
