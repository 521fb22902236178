// What Prepare refuses before anything moves, and the order of the warnings of the scan checks.

#include "plan/findings.h"
#include "plan/plan.h"
#include "plan/prepare.h"
#include "planfixture.h"
#include "scanfixture.h"
#include "sheets/jobfields.h"

#include <QtTest>

namespace {

// Creates the file at the given path, relative to the current folder, holding one byte; a failed
// open is recorded as a test failure but only returns from this helper, so the calling test runs
// on.
void makeFile(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// QProcess::execute gives the program's exit code, or a negative value when it could not be
// started or crashed, so only a clean exit with status 0 counts as success.
bool run(const QString& program, const QStringList& args)
{
    return QProcess::execute(program, args) == 0;
}

} // namespace

class TestPrepareGuard : public QObject {
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
    void copyFromReadOnlySourceIsFine();
    void scanWarningsInPlanOrder();
};

// Every row prepares the worked example's unit (АРХ_Д_12_3_45, five scans in FRONT) after the
// row's change to the folder or the fields; `refusal` is a piece of the expected refusal, empty
// when the plan must be made.
void TestPrepareGuard::refusals_data()
{
    // Names the change refusals() makes to the working folder or the fields; the empty setup
    // changes nothing.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a sound unit") << "" << "";
    QTest::newRow("the unit folder is a file") << "unit-file"
                                               << "На месте папки дела «АРХ_Д_12_3_45» лежит файл";
    QTest::newRow("the unit folder is a link") << "unit-link" << "Папка дела «АРХ_Д_12_3_45» — ссылка";
    QTest::newRow("a scan is a link") << "scan-link" << "IMG_2.JPG» — ссылка, а не скан";
    QTest::newRow("the journal among the scans (ext=TXT front=)")
        << "journal" << "Файл «foliant-journal.txt» — служебный файл программы";
    QTest::newRow("the settings among the scans (ext=ini front=)")
        << "settings" << "Файл «foliant.ini» — служебный файл программы";
    QTest::newRow("the journal's new copy among the scans") << "journal-copy"
                                                            << "Файл «foliant-journal.txt.new» — служебный";
    QTest::newRow("a stem over 255 bytes") << "long-stem" << "Имя папки дела «";
    QTest::newRow("a new name over 255 bytes") << "long-name" << "Новое имя файла «FRONT";
    QTest::newRow("a read-only unit folder") << "unit-ro" << "В папку дела «АРХ_Д_12_3_45» нельзя записывать";
    QTest::newRow("a read-only source folder, moving") << "front-ro" << "Из папки исходных файлов FRONT нельзя убирать";
}

void TestPrepareGuard::refusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, refusal);
#ifdef Q_OS_WIN
    if (setup.endsWith(QLatin1String("-link")))
        QSKIP("QFile::link makes a shortcut on Windows, not a link");
#endif
    WorkingFolder work;
    QTemporaryDir elsewhere;
    JobFields fields = WorkedExampleFields();
    const QString stem = QStringLiteral("АРХ_Д_12_3_45");
    // Held until the test returns so the tmpfs stays mounted while Prepare runs; for "front-ro" it
    // is mounted before the scans are added so they land on it, and it is made read-only only
    // further down.
    std::unique_ptr<SmallTmpfs> mount;
    if (setup == QLatin1String("front-ro")) {
        mount.reset(new SmallTmpfs(QStringLiteral("FRONT"), QStringLiteral("size=1m")));
        if (!mount->mounted)
            QSKIP("mounting a tmpfs is not permitted here");
    }
    // Added after the FRONT mount, so for "front-ro" the five scans are written onto the tmpfs
    // while it is still writable.
    work.addScans(5);
    if (setup == QLatin1String("unit-file")) {
        makeFile(stem);
    } else if (setup == QLatin1String("unit-link")) {
        QVERIFY(QFile::link(elsewhere.path(), stem));
    } else if (setup == QLatin1String("scan-link")) {
        // The real file is moved out of the working folder and a link is left under the scan's
        // name, so the link points outside the unit.
        QVERIFY(QFile::rename(QStringLiteral("FRONT/IMG_2.JPG"), elsewhere.filePath(QStringLiteral("real.JPG"))));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("real.JPG")), QStringLiteral("FRONT/IMG_2.JPG")));
    } else if (setup == QLatin1String("journal") || setup == QLatin1String("journal-copy")) {
        // The service file and a plain a.TXT sit side by side; with front cleared and ext set, the
        // service file matches the scan pattern like any scan. For the copy, "new;TXT" lets the
        // ".new" extension match as well.
        makeFile(setup == QLatin1String("journal") ? QStringLiteral("foliant-journal.txt")
                                                   : QStringLiteral("foliant-journal.txt.new"));
        makeFile(QStringLiteral("a.TXT"));
        fields.front.clear();
        fields.ext = setup == QLatin1String("journal") ? QStringLiteral("TXT") : QStringLiteral("new;TXT");
    } else if (setup == QLatin1String("settings")) {
        // The same pattern for the settings file: it and a.ini both match ext "ini" once front is
        // cleared.
        makeFile(QStringLiteral("foliant.ini"));
        makeFile(QStringLiteral("a.ini"));
        fields.front.clear();
        fields.ext = QStringLiteral("ini");
    } else if (setup == QLatin1String("long-stem")) {
#ifdef Q_OS_WIN
        fields.prefix = QString(256, QChar(0x0410)); // Windows counts UTF-16 units
#else
        fields.prefix = QString(128, QChar(0x0410)); // 128 letters, but 256 bytes in UTF-8
#endif
    } else if (setup == QLatin1String("long-name")) {
        fields.isViddoc = fields.isFond = fields.isOpic = fields.isDelo = false;
        fields.prefix = QString(240, QLatin1Char('a')); // the folder fits, its files' names do not
    } else if (setup == QLatin1String("unit-ro")) {
        // Mounted read-only from the start, the unit folder exists but nothing can be written into
        // it.
        mount.reset(new SmallTmpfs(stem, QStringLiteral("ro,size=1m")));
        if (!mount->mounted)
            QSKIP("mounting a tmpfs is not permitted here");
    } else if (setup == QLatin1String("front-ro")) {
        // Remounted only after the scans are written, so FRONT holds all five files but none can
        // be removed.
        QVERIFY(run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), QStringLiteral("FRONT")}));
    }
    // Every entry, hidden and system ones included, in every subfolder, so that any file a
    // refusing Prepare created, moved or removed shows up as a difference at the comparison below.
    QStringList before;
    QDirIterator it(work.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        before << it.next();

    const PrepareResult result = Prepare(fields);
    // Only the sound unit row has an empty refusal; it returns before the folder comparison, since
    // a finished plan is all that row checks.
    if (refusal.isEmpty()) {
        QCOMPARE(result.kind, PrepareResult::Done);
        QCOMPARE(result.plan.entries.size(), 5);
        return;
    }
    QCOMPARE(result.kind, PrepareResult::Error);
    QVERIFY2(result.message.contains(refusal), qPrintable(result.message));
    QVERIFY2(result.message.endsWith(QStringLiteral("План не составлен.")), qPrintable(result.message));
    QVERIFY(result.plan.isEmpty());
    QStringList after;
    QDirIterator again(work.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (again.hasNext())
        after << again.next();
    QCOMPARE(after, before);
}

// A copy leaves the source folder as it is: a read-only one is no reason to refuse.
void TestPrepareGuard::copyFromReadOnlySourceIsFine()
{
    WorkingFolder work;
    SmallTmpfs mount(QStringLiteral("FRONT"), QStringLiteral("size=1m"));
    if (!mount.mounted)
        QSKIP("mounting a tmpfs is not permitted here");
    work.addScans(5);
    // Same read-only FRONT as the "front-ro" row, but with withcopy set the plan must still be
    // made.
    QVERIFY(run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), QStringLiteral("FRONT")}));
    JobFields fields = WorkedExampleFields();
    fields.withcopy = true;
    const PrepareResult result = Prepare(fields);
    QVERIFY2(result.kind == PrepareResult::Done, qPrintable(result.message));
}

// Spreads with single pages among them: the turned scans of both kinds are named in plan order,
// whichever kind comes first, on every run.
void TestPrepareGuard::scanWarningsInPlanOrder()
{
    WorkingFolder work;
    QDir().mkpath(QStringLiteral("FRONT"));
    Plan plan;
    // Even entries are single pages (Front), odd ones spreads.
    for (int i = 0; i < 10; ++i) {
        const bool spread = i % 2 == 1;
        // Entry 1 is a spread scanned upright, entry 4 a single page scanned lying.
        const bool odd = i == 1 || i == 4;
        FakeScan scan;
        // Width 4000 is landscape and 2000 portrait against height 3000. For i = 1 spread and odd
        // are both true, so a spread gets 2000 and stands upright; for i = 4 only odd is true, so
        // a single page gets 4000 and lies. Every other entry has its kind's normal shape.
        scan.width = spread != odd ? 4000 : 2000;
        scan.height = 3000;
        scan.tag = QByteArray::number(i);
        PlanEntry entry;
        entry.source = QStringLiteral("FRONT/IMG_%1.JPG").arg(i + 1);
        QVERIFY(scan.write(entry.source));
        // The size is read back from the written file so the entry matches what is on disk.
        entry.size = QFileInfo(entry.source).size();
        entry.newName = QStringLiteral("n%1.JPG").arg(i);
        entry.side = spread ? PlanEntry::Spread : PlanEntry::Front;
        plan.entries.append(entry);
    }
    // Only the two turned scans may be reported, both as Orientation findings, and in plan order:
    // the spread at entry 1 before the single page at entry 4.
    const Findings findings = CheckScans(plan, QStringLiteral("JPG"));
    QVector<int> entries;
    for (const Finding& finding : findings) {
        QCOMPARE(finding.kind, Finding::Orientation);
        entries.append(finding.entry);
    }
    QCOMPARE(entries, (QVector<int>{1, 4}));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestPrepareGuard)
#include "tst_prepareguard.moc"
