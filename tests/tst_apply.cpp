// Carrying out the plan on real files: moves, copies, the certifying-sheet file, the settings
// backup and handing a planned file to the system's opener.

#include "apply/backup.h"
#include "apply/fileopener.h"
#include "files/fileops.h"
#include "apply/outcome.h"
#include "apply/renameplan.h"
#include "apply/undo.h"
#include "planfixture.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// A fixed UTC modification time that includes 89 milliseconds, so the checks show whether a move
// or copy keeps the time to the millisecond.
const QDateTime SourceTime(QDate(2021, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);

// The time is set only after the write and flush, so no buffered data reaches the file later and
// changes its modification time again. An invalid mtime leaves the time the write gave.
bool writeFile(const QString& path, const QByteArray& data, const QDateTime& mtime = QDateTime())
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush())
        return false;
    if (mtime.isValid() && !file.setFileTime(mtime, QFileDevice::FileModificationTime))
        return false;
    return true;
}

QByteArray readFile(const QString& path)
{
    // An unreadable or missing file gives an empty array, so comparing with content also catches
    // an absent file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QDateTime modified(const QString& path)
{
    // Converted to UTC so that it compares equal to SourceTime whatever the local zone.
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime).toUTC();
}

// Content that a short or shifted copy would not match.
QByteArray bigContent(int size, char seed)
{
    // A linear congruential sequence seeded from seed; each step keeps its top byte. Two seeds
    // give different bytes, and a copy that is cut short or shifted no longer compares equal.
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = char(x >> 24);
    }
    return data;
}

// Keeps every setMaximum and setPosition call in order, so a test can compare the whole sequence
// of progress reports.
struct ProgressLog {
    QList<int> maximums;
    QList<int> positions;
    RenameProgress callbacks()
    {
        RenameProgress p;
        p.setMaximum = [this](int m) { maximums << m; };
        p.setPosition = [this](int v) { positions << v; };
        return p;
    }
};

// Preparations of the file system before a call; the data rows pass them as int.
enum FileSetup { NoSetup, TargetFile, TargetFolder, SourceMissing, ParentIsFile, OlderSheet };

} // namespace

// Records what the system's opener was asked to open.
class OpenRecorder : public QObject {
    Q_OBJECT
public:
    // Each URL the opener was asked for, in order.
    QList<QUrl> urls;
    // Q_INVOKABLE lets QDesktopServices::setUrlHandler call this slot by its name "open" instead
    // of the system's opener.
    Q_INVOKABLE void open(const QUrl& url) { urls << url; }
};

// These declarations let QFETCH take a Kind column and let QVariant hold either result type.
Q_DECLARE_METATYPE(RenameResult::Kind)
Q_DECLARE_METATYPE(RenameResult)
Q_DECLARE_METATYPE(UndoResult)

class TestApply : public QObject {
    Q_OBJECT

private slots:
    void moveAndCopy_data();
    void moveAndCopy();
    void moveAcrossFileSystems_data();
    void moveAcrossFileSystems();
    void textLines_data();
    void textLines();
    void workedExample();
    void renameOutcomes_data();
    void renameOutcomes();
    void toldOutcomes_data();
    void toldOutcomes();
    void backup_data();
    void backup();
    void sourcePathOfPlanLine_data();
    void sourcePathOfPlanLine();
    void openWithAssociatedProgram();
};

// Only the copy onto an existing file succeeds: CopyFileReplace replaces a file, while
// MoveFileNoReplace never does. Neither call replaces a folder, works on a missing source, or goes
// through a parent that is a file.
void TestApply::moveAndCopy_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<int>("setup");
    QTest::addColumn<bool>("ok");

    QTest::newRow("move") << false << int(NoSetup) << true;
    QTest::newRow("move onto a file") << false << int(TargetFile) << false;
    QTest::newRow("move onto a folder") << false << int(TargetFolder) << false;
    QTest::newRow("move a missing source") << false << int(SourceMissing) << false;
    QTest::newRow("move into a file as folder") << false << int(ParentIsFile) << false;
    QTest::newRow("copy") << true << int(NoSetup) << true;
    QTest::newRow("copy onto a file") << true << int(TargetFile) << true;
    QTest::newRow("copy onto a folder") << true << int(TargetFolder) << false;
    QTest::newRow("copy a missing source") << true << int(SourceMissing) << false;
    QTest::newRow("copy into a file as folder") << true << int(ParentIsFile) << false;
}

void TestApply::moveAndCopy()
{
    QFETCH(bool, copy);
    QFETCH(int, setup);
    QFETCH(bool, ok);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The names hold Cyrillic letters and a space, so the calls must handle such paths.
    const QString source = dir.filePath(QStringLiteral("FRONT/ИМГ 1.JPG"));
    QString target = dir.filePath(QStringLiteral("ДЕЛО/ДЕЛО_0001_1.JPG"));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("FRONT")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("ДЕЛО")));
    // A little over 1.5 MiB and not a multiple of 1024, from bigContent, so a truncated or shifted
    // copy fails the comparison.
    const QByteArray content = bigContent(1536 * 1024 + 7, 's');
    if (setup != SourceMissing)
        QVERIFY(writeFile(source, content, SourceTime));

    const QByteArray old("old target, longer than nothing");
    const QString inner = target + QStringLiteral("/inner.txt");
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    if (setup == TargetFile)
        QVERIFY(writeFile(target, old));
    if (setup == TargetFolder) {
        QVERIFY(QDir().mkpath(target));
        QVERIFY(writeFile(inner, old));
    }
    if (setup == ParentIsFile) {
        QVERIFY(writeFile(blocker, old));
        // Puts the target under a regular file, so its parent folder cannot exist.
        target = blocker + QStringLiteral("/ДЕЛО_0001_1.JPG");
    }

    QCOMPARE(copy ? CopyFileReplace(source, target) : MoveFileNoReplace(source, target), ok);

    // On success the content and the source's modification time arrive, and the source is left
    // only by a copy.
    if (ok) {
        QCOMPARE(readFile(target), content);
        QCOMPARE(modified(target), SourceTime);
        QCOMPARE(QFileInfo::exists(source), copy);
    } else {
        if (setup != SourceMissing)
            QCOMPARE(readFile(source), content);
        if (setup == TargetFile)
            QCOMPARE(readFile(target), old);
        else if (setup == TargetFolder)
            QCOMPARE(readFile(inner), old);
        else if (setup == ParentIsFile)
            QCOMPARE(readFile(blocker), old);
        else
            QVERIFY(!QFileInfo::exists(target));
    }
    // Neither outcome may leave a temporary part file behind.
    QCOMPARE(leftoverParts(dir.path()), QStringList());
}

void TestApply::moveAcrossFileSystems_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("to a new name") << false;
    QTest::newRow("onto an existing file") << true;
}

// Moves from /dev/shm into the temporary folder, where rename cannot act across file systems, so
// the move must carry the data itself. The no-replace rule, the content and the time must hold
// there too. It skips when the two folders share a root.
void TestApply::moveAcrossFileSystems()
{
    QFETCH(bool, targetExists);

    QTemporaryDir here;
    QVERIFY(here.isValid());
    const QString shm = QStringLiteral("/dev/shm");
    if (!QFileInfo(shm).isDir())
        QSKIP("no /dev/shm here to move from another file system");
    QTemporaryDir there(shm + QStringLiteral("/foliant-test-XXXXXX"));
    if (!there.isValid())
        QSKIP("cannot create a folder in /dev/shm");
    // Equal mount roots mean one file system, so the case would not test anything across file
    // systems.
    if (QStorageInfo(there.path()).rootPath() == QStorageInfo(here.path()).rootPath())
        QSKIP("/dev/shm and the temporary folder lie on the same file system");

    const QString source = there.filePath(QStringLiteral("ИМГ_1.JPG"));
    const QString target = here.filePath(QStringLiteral("ДЕЛО_0001_1.JPG"));
    const QByteArray content = bigContent(2 * 1024 * 1024 + 3, 'x');
    QVERIFY(writeFile(source, content, SourceTime));
    if (targetExists)
        QVERIFY(writeFile(target, "old"));

    // With an existing target the move fails and both files stay as they were.
    QCOMPARE(MoveFileNoReplace(source, target), !targetExists);

    if (targetExists) {
        QCOMPARE(readFile(source), content);
        QCOMPARE(readFile(target), QByteArray("old"));
    } else {
        QVERIFY(!QFileInfo::exists(source));
        QCOMPARE(readFile(target), content);
        QCOMPARE(modified(target), SourceTime);
    }
    // Part files are checked for on both file systems, since a move across them may leave one on
    // either side.
    QCOMPARE(leftoverParts(here.path()), QStringList());
    QCOMPARE(leftoverParts(there.path()), QStringList());
}

// Every line, the last included, ends with CR LF; no lines give an empty file; the text is UTF-8
// without a byte-order mark.
void TestApply::textLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("no line") << QStringList() << QByteArray();
    QTest::newRow("one line") << QStringList{QStringLiteral("a")} << QByteArray("a\r\n");
    QTest::newRow("empty lines and Cyrillic")
        << QStringList{QString(), QStringLiteral("Фонд № "), QString()}
        << QByteArray("\r\n\xd0\xa4\xd0\xbe\xd0\xbd\xd0\xb4 \xe2\x84\x96 \r\n\r\n");
}

void TestApply::textLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("лист.TXT"));
    // A 4096-byte older file must be replaced whole, so no tail of it survives after the shorter
    // new text.
    QVERIFY(writeFile(path, QByteArray(4096, 'z'))); // an older, longer file is replaced whole
    QString error;
    QVERIFY(WriteTextLinesAtomic(path, lines, &error));
    QCOMPARE(readFile(path), bytes);

    // A folder where the file should be: nothing written, a reason given.
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));
    // A folder at the path makes the write fail with a reason, and the folder and its content
    // stay.
    QVERIFY(!WriteTextLinesAtomic(folder, lines, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(folder + QStringLiteral("/inner")).isDir());
    // A missing parent folder also fails; the error pointer can be left out.
    QVERIFY(!WriteTextLinesAtomic(dir.filePath(QStringLiteral("missing/x.TXT")), lines));
}

// Runs the worked example end to end: ten scans in FRONT, ten plan lines, then a certifying-sheet
// block, renamed by moving into the stem's folder.
void TestApply::workedExample()
{
    WorkingFolder work;
    QVERIFY(QDir().mkdir(QStringLiteral("FRONT")));

    const QString stem = QStringLiteral("АРХ_Д_12_3_45");
    const QStringList names = {
        QStringLiteral("0000~0001_3"), QStringLiteral("0001~0002_3"), QStringLiteral("0002~0003_3"),
        QStringLiteral("0003~0003а_3"), QStringLiteral("0003а~0003б_3"), QStringLiteral("0003б~0004_3"),
        QStringLiteral("0004~0006_3"), QStringLiteral("0006~0007_3"), QStringLiteral("0007_2"),
        QStringLiteral("лз_1")};
    QStringList lines;
    for (int n = 1; n <= 10; ++n) {
        const QString source = QStringLiteral("FRONT/IMG_%1.JPG").arg(n);
        QVERIFY(writeFile(source, "scan " + QByteArray::number(n)));
        // Each plan line is "source <=> stem_name.JPG", split by PlanFromLines at the separator.
        lines.append(source + QStringLiteral(" <=> ") + stem + QLatin1Char('_') + names[n - 1]
                     + QStringLiteral(".JPG"));
    }
    lines.append({QString(),
                  QStringLiteral("ЭЛЕКТРОННЫЙ ЛИСТ-ЗАВЕРИТЕЛЬ ДЕЛА"),
                  QStringLiteral("Фонд № 12 Опись № 3 Дело № 45"),
                  QString(),
                  QStringLiteral("В электронной копии дела файлов: 10 объёмом 25000000 байт"),
                  QStringLiteral("В том числе:"),
                  QStringLiteral("- литерные номера листов: "),
                  QStringLiteral("3а, 3б"),
                  QString(),
                  QStringLiteral("- пропущенные номера листов: "),
                  QStringLiteral("5"),
                  QString(),
                  QStringLiteral("- оборотные номера листов: "),
                  QStringLiteral("7"),
                  QString(),
                  QStringLiteral("Дата оцифровки: 05.03.2024")});
    // 10 plan lines and 16 block lines, counting the empty line that ends the plan part.
    QCOMPARE(lines.size(), 26);

    ProgressLog progress;
    // lzok is true, so the sheet file is written; the copy box callback always answers false, so
    // every scan is moved.
    const RenameResult result = RenamePlan(PlanFromLines(lines), stem, true, [] { return false; }, progress.callbacks());

    QCOMPARE(result.kind, RenameResult::Succeeded);
    QCOMPARE(result.planLines, 10);
    // The maximum is the number of lines less one: 26 - 1 = 25.
    QCOMPARE(progress.maximums, QList<int>{25});
    // A 0 at the start, then 0 to 9 across the ten plan lines, and the maximum once everything,
    // the sheet included, is done.
    QCOMPARE(progress.positions, (QList<int>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 25}));
    // Moving leaves FRONT without files.
    QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files), QStringList());
    QCOMPARE(readFile(stem + QStringLiteral("/АРХ_Д_12_3_45_0000~0001_3.JPG")), QByteArray("scan 1"));
    QCOMPARE(readFile(stem + QStringLiteral("/АРХ_Д_12_3_45_лз_1.JPG")), QByteArray("scan 10"));

    const QByteArray expected =
        "\xd0\xad\xd0\x9b\xd0\x95\xd0\x9a\xd0\xa2\xd0\xa0\xd0\x9e\xd0\x9d\xd0\x9d\xd0\xab\xd0\x99 "
        "\xd0\x9b\xd0\x98\xd0\xa1\xd0\xa2-\xd0\x97\xd0\x90\xd0\x92\xd0\x95\xd0\xa0\xd0\x98\xd0\xa2"
        "\xd0\x95\xd0\x9b\xd0\xac \xd0\x94\xd0\x95\xd0\x9b\xd0\x90\r\n"
        "\xd0\xa4\xd0\xbe\xd0\xbd\xd0\xb4 \xe2\x84\x96 12 \xd0\x9e\xd0\xbf\xd0\xb8\xd1\x81\xd1\x8c "
        "\xe2\x84\x96 3 \xd0\x94\xd0\xb5\xd0\xbb\xd0\xbe \xe2\x84\x96 45\r\n"
        "\r\n"
        "\xd0\x92 \xd1\x8d\xd0\xbb\xd0\xb5\xd0\xba\xd1\x82\xd1\x80\xd0\xbe\xd0\xbd\xd0\xbd\xd0\xbe"
        "\xd0\xb9 \xd0\xba\xd0\xbe\xd0\xbf\xd0\xb8\xd0\xb8 \xd0\xb4\xd0\xb5\xd0\xbb\xd0\xb0 "
        "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb\xd0\xbe\xd0\xb2: 10 \xd0\xbe\xd0\xb1\xd1\x8a\xd1\x91\xd0"
        "\xbc\xd0\xbe\xd0\xbc 25000000 \xd0\xb1\xd0\xb0\xd0\xb9\xd1\x82\r\n"
        "\xd0\x92 \xd1\x82\xd0\xbe\xd0\xbc \xd1\x87\xd0\xb8\xd1\x81\xd0\xbb\xd0\xb5:\r\n"
        "- \xd0\xbb\xd0\xb8\xd1\x82\xd0\xb5\xd1\x80\xd0\xbd\xd1\x8b\xd0\xb5 \xd0\xbd\xd0\xbe\xd0\xbc"
        "\xd0\xb5\xd1\x80\xd0\xb0 \xd0\xbb\xd0\xb8\xd1\x81\xd1\x82\xd0\xbe\xd0\xb2: \r\n"
        "3\xd0\xb0, 3\xd0\xb1\r\n"
        "\r\n"
        "- \xd0\xbf\xd1\x80\xd0\xbe\xd0\xbf\xd1\x83\xd1\x89\xd0\xb5\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5 "
        "\xd0\xbd\xd0\xbe\xd0\xbc\xd0\xb5\xd1\x80\xd0\xb0 \xd0\xbb\xd0\xb8\xd1\x81\xd1\x82\xd0\xbe"
        "\xd0\xb2: \r\n"
        "5\r\n"
        "\r\n"
        "- \xd0\xbe\xd0\xb1\xd0\xbe\xd1\x80\xd0\xbe\xd1\x82\xd0\xbd\xd1\x8b\xd0\xb5 \xd0\xbd\xd0\xbe"
        "\xd0\xbc\xd0\xb5\xd1\x80\xd0\xb0 \xd0\xbb\xd0\xb8\xd1\x81\xd1\x82\xd0\xbe\xd0\xb2: \r\n"
        "7\r\n"
        "\r\n"
        "\xd0\x94\xd0\xb0\xd1\x82\xd0\xb0 \xd0\xbe\xd1\x86\xd0\xb8\xd1\x84\xd1\x80\xd0\xbe\xd0\xb2"
        "\xd0\xba\xd0\xb8: 05.03.2024\r\n";
    // The sheet file lies in the stem's folder and is named after the stem.
    const QByteArray written = readFile(stem + QLatin1Char('/') + stem + QStringLiteral("_элз.TXT"));
    // The block has 16 lines but the file has 15 CR LF endings, so the leading empty line that
    // ends the plan part is not written.
    QCOMPARE(written.count("\r\n"), 15);
    QCOMPARE(written, expected);
}

void TestApply::renameOutcomes_data()
{
    QTest::addColumn<QString>("stem");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("lzok");
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<int>("setup");
    QTest::addColumn<RenameResult::Kind>("kind");
    // For example "101" means the first and third lines were done and the second failed.
    QTest::addColumn<QString>("lineOk");     // one digit per plan line
    QTest::addColumn<QByteArray>("sheet");   // null: no certifying-sheet file
    QTest::addColumn<QString>("placed");     // sources found under their new names
    QTest::addColumn<QString>("left");       // sources still in FRONT

    const QStringList lines = {QStringLiteral("FRONT/a.JPG <=> N_a.JPG"),
                               QStringLiteral("FRONT/b.JPG <=> N_b.JPG"),
                               QStringLiteral("FRONT/c.JPG <=> N_c.JPG")};
    const QStringList block = {QString(), QStringLiteral("ЛИСТ"), QStringLiteral("строка 2 ")};
    const QStringList full = lines + block;
    // The two non-empty block lines, each ended by CR LF; the empty line that ends the plan part
    // is not written.
    const QByteArray sheet("\xd0\x9b\xd0\x98\xd0\xa1\xd0\xa2\r\n\xd1\x81\xd1\x82\xd1\x80\xd0\xbe"
                           "\xd0\xba\xd0\xb0 2 \r\n");
    const QString dept = QStringLiteral("ДЕЛО_1");
    const auto ok = RenameResult::Succeeded;
    const auto failed = RenameResult::Failed;

    QTest::newRow("moved, sheet written") << dept << false << true << full << int(NoSetup) << ok << "111" << sheet << "abc" << "";
    QTest::newRow("copied, sources kept") << dept << true << true << full << int(NoSetup) << ok << "111" << sheet << "abc" << "abc";
    QTest::newRow("lzok unchecked") << dept << false << false << full << int(NoSetup) << ok << "111" << QByteArray() << "abc" << "";
    // Without a block, an empty sheet file is still written; QByteArray("") differs from the null
    // QByteArray(), which means no file.
    QTest::newRow("plan lines only: empty sheet") << dept << false << true << lines << int(NoSetup) << ok << "111" << QByteArray("") << "abc" << "";
    QTest::newRow("older sheet replaced") << dept << false << true << full << int(OlderSheet) << ok << "111" << sheet << "abc" << "";
    // Only the line whose source is gone fails; the other lines are still carried out.
    QTest::newRow("a source deleted") << dept << false << true << full << int(SourceMissing) << failed << "101" << QByteArray() << "ac" << "";
    QTest::newRow("move onto an existing file") << dept << false << true << full << int(TargetFile) << failed << "101" << QByteArray() << "ac" << "b";
    // A copy never replaces a file it did not make: that line fails and the older file stays.
    QTest::newRow("copy onto an existing file") << dept << true << true << full << int(TargetFile) << failed << "101" << QByteArray() << "ac" << "abc";
    // With a file where the output folder should be, no line can succeed.
    QTest::newRow("output folder blocked by a file") << dept << false << true << full << int(ParentIsFile) << failed << "000" << QByteArray() << "" << "abc";
    // PlanFromLines stops at the first line without a separator, so this plan has no entries and
    // lineOk is empty.
    QTest::newRow("first line is no plan line") << dept << false << true << block + lines << int(NoSetup) << failed << "" << QByteArray() << "" << "abc";
    // A new name with "../" is refused for its line only, and b.JPG stays in FRONT.
    QTest::newRow("new name leaving the folder") << dept << false << true
        << QStringList{lines[0], QStringLiteral("FRONT/b.JPG <=> ../b.JPG"), lines[2]} + block
        << int(NoSetup) << failed << "101" << QByteArray() << "ac" << "b";
    // A folder at the sheet's path leaves every scan renamed but the kind CertificateNotWritten.
    QTest::newRow("sheet file cannot be written") << dept << false << true << full << int(TargetFolder)
        << RenameResult::CertificateNotWritten << "111" << QByteArray() << "abc" << "";
    QTest::newRow("empty stem: the working folder") << QString() << false << true << full << int(NoSetup) << ok << "111" << sheet << "abc" << "";
}

void TestApply::renameOutcomes()
{
    QFETCH(QString, stem);
    QFETCH(bool, copy);
    QFETCH(bool, lzok);
    QFETCH(QStringList, plan);
    QFETCH(int, setup);
    QFETCH(RenameResult::Kind, kind);
    QFETCH(QString, lineOk);
    QFETCH(QByteArray, sheet);
    QFETCH(QString, placed);
    QFETCH(QString, left);

    WorkingFolder work;
    QVERIFY(QDir().mkdir(QStringLiteral("FRONT")));
    for (const QChar c : QStringLiteral("abc"))
        QVERIFY(writeFile(QStringLiteral("FRONT/%1.JPG").arg(c), "scan " + QString(c).toUtf8(), SourceTime));

    // With an empty stem the output goes into the working folder itself.
    const QString folder = stem.isEmpty() ? QStringLiteral(".") : stem;
    const QString sheetPath = stem.isEmpty() ? QStringLiteral("_элз.TXT")
                                             : stem + QLatin1Char('/') + stem + QStringLiteral("_элз.TXT");
    const auto target = [&folder](QChar c) { return folder + QStringLiteral("/N_%1.JPG").arg(c); };
    // The output folder is made in advance except when a file takes its name or the stem is empty.
    if (setup != ParentIsFile && !stem.isEmpty())
        QVERIFY(QDir().mkdir(stem));
    switch (setup) {
    case SourceMissing: QVERIFY(QFile::remove(QStringLiteral("FRONT/b.JPG"))); break;
    case TargetFile: QVERIFY(writeFile(target(QLatin1Char('b')), "old")); break;
    case OlderSheet: QVERIFY(writeFile(sheetPath, QByteArray(5000, 'o'))); break;
    // A folder with something inside sits at the sheet's path, so it cannot be replaced as an
    // empty folder.
    case TargetFolder: QVERIFY(QDir().mkpath(sheetPath + QStringLiteral("/inner"))); break;
    case ParentIsFile: QVERIFY(writeFile(stem, "blocker")); break;
    default: break;
    }

    ProgressLog progress;
    int asked = 0;
    // The callback counts how often the copy box is read and answers copy each time.
    const RenameResult result = RenamePlan(PlanFromLines(plan), stem, lzok, [&] { ++asked; return copy; },
                                           progress.callbacks());

    QCOMPARE(result.kind, kind);
    QString outcomes;
    for (bool lineDone : result.lineOk)
        outcomes += lineDone ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(outcomes, lineOk);
    QCOMPARE(result.planLines, lineOk.size());
    QCOMPARE(asked, lineOk.size()); // the copy box is read for every line

    // One setMaximum, with the number of plan and block lines less one, as in the worked example.
    QCOMPARE(progress.maximums, QList<int>{int(plan.size()) - 1});
    // A failed run ends at the last plan line, for example planLines 3 gives 2, and qMax keeps an
    // empty plan at 0. Every other run ends at the maximum.
    const int last = kind == RenameResult::Failed ? qMax(0, result.planLines - 1) : int(plan.size()) - 1;
    QCOMPARE(progress.positions.value(0, -1), 0);
    QCOMPARE(progress.positions.last(), last);

    for (const QChar c : QStringLiteral("abc")) {
        const QString source = QStringLiteral("FRONT/%1.JPG").arg(c);
        const QByteArray content = "scan " + QString(c).toUtf8();
        QCOMPARE(QFileInfo::exists(source), left.contains(c));
        if (left.contains(c))
            QCOMPARE(readFile(source), content);
        if (placed.contains(c)) {
            QCOMPARE(readFile(target(c)), content);
            QCOMPARE(modified(target(c)), SourceTime);
        } else if (setup == TargetFile && c == QLatin1Char('b')) {
            QCOMPARE(readFile(target(c)), QByteArray("old"));
        } else if (setup != ParentIsFile) {
            QVERIFY(!QFileInfo::exists(target(c)));
        }
    }
    // "../b.JPG" seen from the output folder is b.JPG in the working folder, and it must not
    // appear.
    QVERIFY(!QFileInfo::exists(QStringLiteral("b.JPG"))); // nothing left the output folder

    if (sheet.isNull()) {
        QVERIFY(!QFileInfo(sheetPath).isFile());
    } else {
        // The path reported equals CertificatePath(stem) and names the same file the test expects.
        QCOMPARE(result.certificatePath, CertificatePath(stem));
        QCOMPARE(QFileInfo(result.certificatePath).absoluteFilePath(), QFileInfo(sheetPath).absoluteFilePath());
        QCOMPARE(readFile(sheetPath), sheet);
    }
    if (kind == RenameResult::CertificateNotWritten) {
        QVERIFY(!result.certificateError.isEmpty());
        QVERIFY(QFileInfo(sheetPath + QStringLiteral("/inner")).isDir());
        // The message must name the file in native separators and quote the error.
        const QString message = CertificateNotWrittenMessage(result.certificatePath, result.certificateError);
        QVERIFY(message.contains(QDir::toNativeSeparators(sheetPath)));
        QVERIFY(message.contains(result.certificateError));
        QVERIFY(!message.contains(QStringLiteral("окне"))); // foliant-cli has no window
    }
    // The blocking file stays untouched; otherwise the output folder remains a folder.
    if (setup == ParentIsFile)
        QCOMPARE(readFile(stem), QByteArray("blocker"));
    else if (!stem.isEmpty())
        QVERIFY(QFileInfo(stem).isDir());
    QCOMPARE(leftoverParts(work.path()), QStringList());
}

// Each result of a Rename, its finishing and an undo, as both front ends tell it.
void TestApply::toldOutcomes_data()
{
    // One column holds either a RenameResult or an UndoResult; toldOutcomes tells them apart by
    // their meta type.
    QTest::addColumn<QVariant>("result"); // RenameResult or UndoResult
    QTest::addColumn<bool>("finishing");
    QTest::addColumn<int>("severity");
    QTest::addColumn<QString>("text"); // the start of the headline
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("unfinished");

    // A run of four scans that did `done` of them and failed `failed`.
    const auto run = [](RenameResult::Kind kind, int done, int failed = 0) {
        RenameResult result;
        result.kind = kind;
        result.lineOk = QVector<bool>(done, true) + QVector<bool>(failed, false);
        result.planLines = int(result.lineOk.size());
        return result;
    };
    const auto rename = [](const RenameResult& result) { return QVariant::fromValue(result); };
    const auto undo = [](const UndoResult& result) { return QVariant::fromValue(result); };
    const int done = Outcome::Done, partly = Outcome::PartlyDone, failed = Outcome::Failed, stopped = Outcome::Stopped;

    QTest::newRow("renamed") << rename(run(RenameResult::Succeeded, 4)) << false << done
                             << RenameSucceededMessage() + "\nПеренесено: 4 скана в папку «" << QStringList() << false;
    RenameResult sheet = run(RenameResult::CertificateNotWritten, 4);
    sheet.certificatePath = "Д_1/Д_1_элз.TXT";
    sheet.certificateError = "нет места";
    QTest::newRow("certificate not written") << rename(sheet) << false << partly
                                             << CertificateNotWrittenMessage(sheet.certificatePath, "нет места")
                                             << QStringList() << true;
    RenameResult manifest = run(RenameResult::ManifestNotWritten, 4);
    manifest.manifestPath = "Д_1/Д_1_sha256.txt";
    manifest.manifestError = "нет места";
    QTest::newRow("manifest not written") << rename(manifest) << false << partly
                                          << ManifestNotWrittenMessage(manifest.manifestPath, "нет места")
                                          << QStringList() << true;
    RenameResult journal = run(RenameResult::JournalError, 0);
    journal.journalError = "Журнал переименования не записан: foliant-journal.txt (нет места).";
    QTest::newRow("journal not written") << rename(journal) << false << failed << journal.journalError
                                         << QStringList() << false;
    RenameResult end = run(RenameResult::JournalError, 4);
    end.journalError = "Файлы переименованы, но конец переименования не записан в журнал";
    QTest::newRow("end not recorded") << rename(end) << false << partly << end.journalError << QStringList() << true;
    RenameResult lines = run(RenameResult::Failed, 3, 1);
    lines.lineProblems = QStringList{"Д_1/Д_1_2.JPG: имя занято другим файлом; скан FRONT/IMG_2.JPG не тронут."};
    lines.shownProblems = QStringList{"FRONT: не записано на диск."};
    QTest::newRow("failed lines") << rename(lines) << false << failed
                                  << RenameFailedMessage() + "\nНе выполнено: 1 из 4 сканов. Причины — "
                                  << lines.lineProblems + lines.shownProblems << true;
    QTest::newRow("no plan line") << rename(run(RenameResult::Failed, 0)) << false << failed << RenameFailedMessage()
                                  << QStringList() << false;
    RenameResult refused = run(RenameResult::Failed, 0);
    refused.refusal = "Имя дела «..» не может быть именем папки.";
    QTest::newRow("refused") << rename(refused) << false << failed << refused.refusal << QStringList() << false;
    // The same refusal while finishing counts as unfinished, while a plain refusal does not.
    QTest::newRow("finishing refused") << rename(refused) << true << failed << refused.refusal << QStringList() << true;
    QTest::newRow("stopped") << rename(run(RenameResult::Stopped, 2)) << false << stopped
                             << "Переименование остановлено. Перенесено: 2 из 4 сканов;" << QStringList() << true;

    UndoResult undone;
    undone.undone = 4;
    QTest::newRow("undone") << undo(undone) << false << done << "Переименование отменено (файлов: 4)." << QStringList()
                            << false;
    UndoResult inTheWay;
    inTheWay.inTheWay = QStringList{"FRONT/IMG_2.JPG: имя занято."};
    QTest::newRow("undo: files in the way") << undo(inTheWay) << false << failed
                                            << "Переименование не отменено, ни один файл не тронут: мешают файлы (1)."
                                            << inTheWay.inTheWay << false;
    UndoResult undoStopped;
    undoStopped.undone = 2;
    undoStopped.stopped = true;
    QTest::newRow("undo stopped") << undo(undoStopped) << false << stopped
                                  << "Отмена переименования остановлена (файлов возвращено или удалено: 2)."
                                  << QStringList() << true;
    UndoResult notRead;
    notRead.error = "нет такого файла";
    QTest::newRow("undo: journal not read") << undo(notRead) << false << failed
                                            << "Журнал переименования не прочитан: нет такого файла" << QStringList() << false;
    UndoResult notAll;
    notAll.undone = 3;
    notAll.problems = QStringList{"Д_1/Д_1_2.JPG не возвращён в FRONT/IMG_2.JPG (нет доступа)."};
    QTest::newRow("undo: not all undone") << undo(notAll) << false << partly
                                          << "Отменено не всё (файлов возвращено или удалено: 3)." << notAll.problems << true;
    UndoResult journalBack;
    journalBack.undone = 4;
    journalBack.journalRemovalUnflushed = "папка . не сброшена на диск: ошибка ввода-вывода";
    QTest::newRow("undone, the journal's removal not on the disk")
        << undo(journalBack) << false << partly << "Переименование отменено (файлов: 4), но удаление его журнала не сброшено"
        << QStringList{journalBack.journalRemovalUnflushed} << false;
}

void TestApply::toldOutcomes()
{
    QFETCH(QVariant, result);
    QFETCH(bool, finishing);
    QFETCH(int, severity);
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(bool, unfinished);

    // Chooses RenameOutcome or UndoOutcome by the type the QVariant holds.
    const bool isRename = result.userType() == qMetaTypeId<RenameResult>();
    // Both front ends must give the same severity, headline start, lines and unfinished flag; only
    // the mention of foliant-cli differs.
    for (const OutcomeReader reader : {OutcomeReader::Window, OutcomeReader::CommandLine}) {
        const Outcome outcome = isRename
            ? RenameOutcome(result.value<RenameResult>(), RenameRun{QStringLiteral("Д_1"), 4, false, finishing}, reader)
            : UndoOutcome(result.value<UndoResult>(), reader);
        QCOMPARE(int(outcome.severity), severity);
        QVERIFY2(outcome.text.startsWith(text), qPrintable(outcome.text));
        QCOMPARE(outcome.lines, lines);
        QCOMPARE(outcome.unfinished, unfinished);
        // Only foliant-cli names its commands for what is left; the window offers it on buttons.
        QCOMPARE(outcome.text.contains(QStringLiteral("foliant-cli")), unfinished && reader == OutcomeReader::CommandLine);
        // The certifying sheet's text, not in its file, is kept for the operator.
        QCOMPARE(outcome.keepCertificate, isRename && result.value<RenameResult>().kind == RenameResult::CertificateNotWritten);
    }
}

void TestApply::backup_data()
{
    QTest::addColumn<QString>("stem");
    QTest::addColumn<bool>("settingsExist");
    QTest::addColumn<bool>("backupExists");

    QTest::newRow("new backup") << QStringLiteral("АРХ_Д_12_3_45") << true << false;
    QTest::newRow("older backup replaced") << QStringLiteral("АРХ_Д___") << true << true;
    QTest::newRow("empty stem") << QString() << true << false;
    QTest::newRow("no settings file") << QStringLiteral("АРХ_Д_12_3_45") << false << true;
}

void TestApply::backup()
{
    QFETCH(QString, stem);
    QFETCH(bool, settingsExist);
    QFETCH(bool, backupExists);

    WorkingFolder work;
    const QString settings = QStringLiteral("foliant.ini");
    const QByteArray content("[Form1]\r\nfond=12\r\n");
    const QByteArray old(300, 'o');
    const QString name = stem + QStringLiteral(".ini");
    // The backup is named stem + ".ini", so an empty stem gives ".ini".
    QCOMPARE(BackupFileName(stem), name);
    if (settingsExist)
        QVERIFY(writeFile(settings, content, SourceTime));
    if (backupExists)
        QVERIFY(writeFile(name, old));

    // BackupSettings returns whether a settings file was there to back up.
    QCOMPARE(BackupSettings(settings, stem), settingsExist);

    if (settingsExist) {
        QCOMPARE(readFile(name), content);
        // The backup keeps the settings file's content and modification time, and the settings
        // file itself is unchanged.
        QCOMPARE(modified(name), SourceTime);
        QCOMPARE(readFile(settings), content);
    } else {
        // With no settings file an older backup stays as it was.
        QCOMPARE(readFile(name), old);
        QVERIFY(!QFileInfo::exists(settings));
    }
    QCOMPARE(leftoverParts(work.path()), QStringList());
}

// The source is the text before the first " <=> ", with its spaces kept. A line without that
// separator, a bare "<=>" included, gives an empty path.
void TestApply::sourcePathOfPlanLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("path");

    QTest::newRow("plan line") << QStringLiteral("FRONT/IMG_1.JPG <=> АРХ_0001_1.JPG") << QStringLiteral("FRONT/IMG_1.JPG");
    QTest::newRow("first separator counts") << QStringLiteral("a <=> b <=> c") << QStringLiteral("a");
    QTest::newRow("spaces kept") << QStringLiteral(" my scans\\ИМГ 1.JPG  <=> x") << QStringLiteral(" my scans\\ИМГ 1.JPG ");
    QTest::newRow("certifying-sheet line") << QStringLiteral("Фонд № 12 Опись № 3 Дело № 45") << QString();
    QTest::newRow("empty line") << QString() << QString();
    QTest::newRow("separator without spaces") << QStringLiteral("a<=>b") << QString();
}

void TestApply::sourcePathOfPlanLine()
{
    QFETCH(QString, line);
    QFETCH(QString, path);
    QCOMPARE(SourcePathOfPlanLine(line), path);
}

void TestApply::openWithAssociatedProgram()
{
    WorkingFolder work;

    OpenRecorder recorder;
    // Sends file URLs to the recorder instead of the system's opener, so the test opens nothing
    // for real.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    // Characters that no single-byte code page holds reach the opener unchanged, made absolute
    // against the working folder.
    const QString relative = QStringLiteral("FRONT/ИМГ ẞ 日本 & \"x\".JPG");
    QVERIFY(OpenWithAssociatedProgram(relative)); // the system took it
    // An empty path gives false and never reaches the opener, so only one URL is recorded.
    QVERIFY(!OpenWithAssociatedProgram(QString()));
    // Removes the handler so that later code does not call a recorder that has gone.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    QCOMPARE(recorder.urls.size(), 1);
    QVERIFY(recorder.urls[0].isLocalFile());
    // The recorded path is the relative one made absolute against the working folder, with every
    // character kept.
    QCOMPARE(recorder.urls[0].toLocalFile(), QDir(work.path()).absoluteFilePath(relative));
}

QTEST_MAIN(TestApply)
#include "tst_apply.moc"
