// Every whole-file write (certifying sheet, settings, the copy of a scan, the settings backup)
// on a full disk and past the file-size limit, the move across file systems step by step, part
// files left by a crash, and stems that would lead out of the working folder.

#include "apply/backup.h"
#include "files/fileops.h"
#include "apply/journal.h"
#include "apply/outcome.h"
#include "files/platform.h"
#include "files/utf8.h"
#include "apply/renameplan.h"
#include "files/wholefile.h"
#include "planfixture.h"
#include "settings/jobfieldshost.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
}

// Fills a file system up to the last byte.
void fillUp(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(1024, 'f');
    while (filler.write(block) == block.size()) {
    }
    while (filler.write("f", 1) == 1) {
    }
}

#ifdef Q_OS_UNIX
// Files may grow to `limit` bytes while it lives; writing further fails with EFBIG instead of
// killing the process.
struct FileSizeLimit {
    rlimit saved{};
    void (*savedHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
};
#endif

enum Writer { CertifyingSheet, Settings, ScanCopy, SettingsBackup, ScanMove };

const QByteArray OldSettings = "[TApplication.Form1]\r\nprefix_Text=old\r\n";

// Runs one writer onto `target`; big content when `big`. False when it reports a failure.
bool runWriter(Writer writer, const QString& source, const QString& target, QString* error)
{
    switch (writer) {
    case CertifyingSheet: {
        QStringList lines;
        for (int i = 0; i < 15; ++i)
            lines << QStringLiteral("Фонд № 12 Опись № 3 Дело № 45");
        return WriteTextLinesAtomic(target, lines, error);
    }
    case Settings: {
        JobFields fields;
        fields.prefix = QString(8000, QChar(0x0426));
        JobFieldsPropertyHost host(fields);
        return IniPropStorage(target).save(host, error);
    }
    case ScanCopy:
        return CopyFileReplace(source, target);
    case SettingsBackup: {
        // The backup lies in the working folder, named by the stem.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(QFileInfo(target).path());
        const bool ok = BackupSettings(source, QFileInfo(target).completeBaseName());
        QDir::setCurrent(previous);
        return ok;
    }
    case ScanMove:
        return MoveFileNoReplace(source, target);
    }
    return false;
}

QByteArray oldContentOf(Writer writer)
{
    return writer == Settings ? OldSettings : QByteArray("old content");
}

// Where a stale part file of an interrupted write would be and what is left behind.
struct CopyLog {
    static QList<CopyStage> stages;
    static QStringList sourceAtStage; // "present" / "gone" for each stage
    static QString source;
    static QString intruder; // created at DataWritten when set
    static bool shorten;
    static void hook(CopyStage stage, const QString& part)
    {
        stages << stage;
        sourceAtStage << (QFileInfo::exists(source) ? QStringLiteral("present") : QStringLiteral("gone"));
        if (stage == CopyStage::DataWritten && shorten) {
            QFile file(part);
            if (file.open(QIODevice::ReadWrite))
                file.resize(file.size() - 1);
        }
        if (stage == CopyStage::DataWritten && !intruder.isEmpty())
            writeFile(intruder, "intruder");
    }
    static void reset()
    {
        stages.clear();
        sourceAtStage.clear();
        source.clear();
        intruder.clear();
        shorten = false;
    }
};
QList<CopyStage> CopyLog::stages;
QStringList CopyLog::sourceAtStage;
QString CopyLog::source;
QString CopyLog::intruder;
bool CopyLog::shorten = false;

// Each folder sync of the whole-file writes, with what was on the disk just before it.
struct SyncLog {
    static QStringList folders;
    static QList<int> copiesThere;   // files in the synced folder
    static QList<bool> journalEnded; // the journal already held its closing record
    static QString source;           // a move's source: whether it was still there
    static QList<bool> sourceThere;
    static void hook(const QString& folder)
    {
        folders << QDir::cleanPath(folder);
        copiesThere << int(QDir(folder).entryList(QDir::Files).size());
        Journal journal;
        journalEnded << (ReadJournal(JournalFileName(), &journal) && journal.end != Journal::End::None);
        sourceThere << (!source.isEmpty() && QFileInfo::exists(source));
    }
    static void reset()
    {
        folders.clear();
        copiesThere.clear();
        journalEnded.clear();
        source.clear();
        sourceThere.clear();
    }
};
QStringList SyncLog::folders;
QList<int> SyncLog::copiesThere;
QList<bool> SyncLog::journalEnded;
QString SyncLog::source;
QList<bool> SyncLog::sourceThere;

// Fails each flush of one file or folder with EIO, as the system's answer to that flush.
struct FlushFails {
    static QString path;
    static int hook(FaultPoint point, const QString& at)
    {
        return point == FaultPoint::Sync && QDir::cleanPath(at) == path ? EIO : 0;
    }
};
QString FlushFails::path;

} // namespace

Q_DECLARE_METATYPE(Writer)

class TestFileWrites : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        PlatformCopyTestHook = nullptr;
        CopyLog::reset();
        FolderSyncTestHook = nullptr;
        SyncLog::reset();
    }

    // Copies that keep their sources leave the sync of the unit's folder to the end of the batch:
    // one sync after the last copy, before the journal is closed.
    void copiesSyncTheUnitFolderOnce()
    {
        WorkingFolder work;
        const int count = 6;
        work.addScans(count);
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines << QStringLiteral("FRONT/IMG_%1.JPG <=> ДЕЛО_%1.JPG").arg(i);
        const QString stem = QStringLiteral("ДЕЛО");
        FolderSyncTestHook = &SyncLog::hook;
        const RenameResult result = RenamePlan(PlanFromLines(lines), stem, false, [] { return true; });
        FolderSyncTestHook = nullptr;
        QCOMPARE(result.kind, RenameResult::Succeeded);
        QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size(), count); // copies: sources stay
        // The working folder is synced too, for the journal's own writes; the unit's folder once.
        const QString unit = QDir::cleanPath(OutputFolder(stem));
        QCOMPARE(SyncLog::folders.count(unit), 1);
        const int at = int(SyncLog::folders.indexOf(unit));
        QCOMPARE(SyncLog::copiesThere.at(at), count);
        QCOMPARE(SyncLog::journalEnded.at(at), false);
    }

    // A copy whose source is removed next is synced with its folder at once, batch or not: the
    // source goes only after its copy and the copy's name are on the disk.
    void movedCopySyncsAtOnceInABatch()
    {
#ifdef Q_OS_LINUX
        QTemporaryDir here;
        QVERIFY(here.isValid());
        SmallTmpfs there(here.filePath(QStringLiteral("there")), QStringLiteral("size=8m"));
        if (!there.mounted)
            QSKIP("cannot mount a tmpfs here (needs root)");
        const QString source = there.path + QStringLiteral("/IMG_1.JPG");
        const QString target = here.filePath(QStringLiteral("ДЕЛО_0001_1.JPG"));
        QVERIFY(writeFile(source, QByteArray(70000, 'm')));
        SyncLog::source = source;
        FolderSyncTestHook = &SyncLog::hook;
        {
            FolderSyncBatch batch;
            QVERIFY(MoveFileNoReplace(source, target));
            QCOMPARE(SyncLog::folders, QStringList{QDir::cleanPath(here.path())});
        }
        FolderSyncTestHook = nullptr;
        QCOMPARE(SyncLog::sourceThere, QList<bool>{true});
        QVERIFY(!QFileInfo::exists(source));
#else
        QSKIP("needs a Linux tmpfs");
#endif
    }

    void failedWritesKeepTheOldFile_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<bool>("fullDisk"); // else past the file-size limit
        const std::pair<const char*, Writer> writers[] = {{"certifying sheet", CertifyingSheet},
                                                          {"settings", Settings},
                                                          {"scan copy", ScanCopy},
                                                          {"settings backup", SettingsBackup}};
        for (const auto& w : writers) {
            QTest::newRow(qPrintable(QStringLiteral("%1, full disk").arg(QLatin1String(w.first)))) << w.second << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, file-size limit").arg(QLatin1String(w.first)))) << w.second
                                                                                                           << false;
        }
        QTest::newRow("scan move across file systems, full disk") << ScanMove << true;
    }

    void failedWritesKeepTheOldFile()
    {
#ifdef Q_OS_LINUX
        QFETCH(Writer, writer);
        QFETCH(bool, fullDisk);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The source of a copy lies outside the small file system, and is larger than the limit.
        const QString source = dir.filePath(writer == SettingsBackup ? QStringLiteral("foliant.ini")
                                                                      : QStringLiteral("IMG_1.JPG"));
        const QByteArray sourceContent = writer == SettingsBackup
            ? OldSettings + QByteArray("; ") + QByteArray(20000, 'c') + "\r\n"
            : QByteArray(20000, 's');
        QVERIFY(writeFile(source, sourceContent));

        SmallTmpfs disk(dir.filePath(QStringLiteral("disk")), QStringLiteral("size=256k"));
        if (!disk.mounted)
            QSKIP("cannot mount a small tmpfs here (needs root)");
        const QString name = writer == CertifyingSheet ? QStringLiteral("ДЕЛО_элз.TXT")
            : writer == Settings                       ? QStringLiteral("foliant.ini")
            : writer == SettingsBackup                 ? QStringLiteral("ДЕЛО.ini")
                                                       : QStringLiteral("ДЕЛО_0001_1.JPG");
        const QString target = disk.path + QLatin1Char('/') + name;
        const QByteArray old = oldContentOf(writer);
        if (writer != ScanMove)
            QVERIFY(writeFile(target, old));

        bool ok = true;
        QString error;
        if (fullDisk) {
            fillUp(disk.path);
            ok = runWriter(writer, source, target, &error);
        } else {
            const FileSizeLimit limit(256);
            ok = runWriter(writer, source, target, &error);
        }

        QVERIFY(!ok);
        if (writer == CertifyingSheet || writer == Settings)
            QVERIFY2(!error.isEmpty(), "the reason is given");
        if (writer == ScanMove)
            QVERIFY(!QFileInfo::exists(target));
        else
            QCOMPARE(readFile(target), old);
        QCOMPARE(readFile(source), sourceContent);
        QCOMPARE(leftoverParts(dir.path()), QStringList());
#else
        QSKIP("needs a Linux tmpfs and file-size limits");
#endif
    }

    // A move to another file system copies, flushes, renames without replacing and only then
    // removes the source; each step that goes wrong leaves the source where it was.
    void moveAcrossFileSystemsStepByStep_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("ok");
        QTest::newRow("no fault: the copy is on the disk before the source goes") << "" << true;
        QTest::newRow("a file takes the target name before the final rename") << "intruder" << false;
        QTest::newRow("a short copy") << "short" << false;
        QTest::newRow("a source that cannot be removed") << "read-only source" << false;
        QTest::newRow("the copy's flush fails") << "copy flush" << false;
        QTest::newRow("the target folder's sync fails") << "folder sync" << false;
    }

    void moveAcrossFileSystemsStepByStep()
    {
#ifdef Q_OS_LINUX
        QFETCH(QString, fault);
        QFETCH(bool, ok);

        QTemporaryDir here;
        QVERIFY(here.isValid());
        SmallTmpfs there(here.filePath(QStringLiteral("there")), QStringLiteral("size=8m"));
        if (!there.mounted)
            QSKIP("cannot mount a tmpfs here (needs root)");
        const QString source = there.path + QStringLiteral("/IMG_1.JPG");
        const QString target = here.filePath(QStringLiteral("ДЕЛО_0001_1.JPG"));
        const QByteArray content(3 * 1024 * 1024 + 7, 'm');
        QVERIFY(writeFile(source, content));
        if (fault == "read-only source") {
            QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                                       {QStringLiteral("-o"), QStringLiteral("remount,ro"), there.path}),
                     0);
        }

        CopyLog::source = source;
        CopyLog::shorten = fault == "short";
        if (fault == "intruder")
            CopyLog::intruder = target;
        if (fault == "copy flush" || fault == "folder sync") {
            FlushFails::path = QDir::cleanPath(fault == "copy flush" ? PartFileName(target) : here.path());
            PlatformFaultTestHook = &FlushFails::hook;
        }
        PlatformCopyTestHook = &CopyLog::hook;
        QString error;
        QCOMPARE(MoveFileNoReplace(source, target, &error), ok);
        PlatformCopyTestHook = nullptr;
        PlatformFaultTestHook = nullptr;
        if (fault == "copy flush" || fault == "folder sync")
            QVERIFY2(error.contains(qt_error_string(EIO)), qPrintable(error));

        QVERIFY(CopyLog::stages.contains(CopyStage::DataWritten));
        if (ok) {
            QCOMPARE(readFile(target), content);
            QVERIFY(!QFileInfo::exists(source));
            // The copy was flushed while the source still existed.
            QCOMPARE(CopyLog::stages, (QList<CopyStage>{CopyStage::DataWritten, CopyStage::Flushed}));
            QCOMPARE(CopyLog::sourceAtStage, (QStringList{"present", "present"}));
        } else {
            QCOMPARE(readFile(source), content);
            if (fault == "intruder")
                QCOMPARE(readFile(target), QByteArray("intruder"));
            else
                QVERIFY(!QFileInfo::exists(target));
        }
        QCOMPARE(leftoverParts(here.path()), QStringList());
#else
        QSKIP("needs a Linux tmpfs");
#endif
    }

    void shortCopyIsNoCopy()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath(QStringLiteral("IMG_1.JPG"));
        const QString target = dir.filePath(QStringLiteral("ДЕЛО_0001_1.JPG"));
        QVERIFY(writeFile(source, QByteArray(100000, 'x')));
        QVERIFY(writeFile(target, "old"));
        CopyLog::shorten = true;
        PlatformCopyTestHook = &CopyLog::hook;
        QVERIFY(!CopyFileReplace(source, target));
        PlatformCopyTestHook = nullptr;
        QCOMPARE(readFile(target), QByteArray("old"));
        QCOMPARE(leftoverParts(dir.path()), QStringList());
    }

    // A FIFO put where a scan was (after Prepare) is refused, never opened: opening it would
    // wait for a writer for ever.
    void fifoIsNeverOpened()
    {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath(QStringLiteral("IMG_1.JPG"));
        QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        QVERIFY(!CopyFileReplace(source, dir.filePath(QStringLiteral("copy.JPG"))));
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const bool backedUp = BackupSettings(source, QStringLiteral("ДЕЛО"));
        QDir::setCurrent(previous);
        QVERIFY(!backedUp);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("IMG_1.JPG")});
#else
        QSKIP("FIFOs are POSIX");
#endif
    }

    // The part file of a write interrupted by a crash is removed by the next write of the same
    // target; part files of other targets and files that only look alike stay.
    void stalePartFileRemoved_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::newRow("certifying sheet") << CertifyingSheet;
        QTest::newRow("settings") << Settings;
        QTest::newRow("scan copy") << ScanCopy;
        QTest::newRow("settings backup") << SettingsBackup;
    }

    void stalePartFileRemoved()
    {
        QFETCH(Writer, writer);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath(writer == SettingsBackup ? QStringLiteral("foliant.ini")
                                                                      : QStringLiteral("IMG_1.JPG"));
        QVERIFY(writeFile(source, OldSettings));
        const QString name = writer == CertifyingSheet ? QStringLiteral("ДЕЛО_элз.TXT")
            : writer == Settings                       ? QStringLiteral("foliant.ini")
            : writer == SettingsBackup                 ? QStringLiteral("ДЕЛО.ini")
                                                       : QStringLiteral("ДЕЛО_0001_1.JPG");
        const QString target = dir.filePath(name);
        QVERIFY(writeFile(target, oldContentOf(writer)));
        const QString stale = PartFileName(target);
        QCOMPARE(QFileInfo(stale).path(), dir.path());
        QVERIFY(writeFile(stale, "half a scan"));
        const QString other = dir.filePath(QStringLiteral(".ДРУГОЙ.JPG.foliant-part"));
        QVERIFY(writeFile(other, "another target's part"));

        QString error;
        QVERIFY2(runWriter(writer, source, target, &error), qPrintable(error));
        QVERIFY(!QFileInfo::exists(stale));
        QCOMPARE(leftoverParts(dir.path()), QStringList{other});
        QVERIFY(readFile(target) != oldContentOf(writer));
    }

    void stemsOutsideTheWorkingFolderRefused_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::newRow("..") << "..";
        QTest::newRow(".") << ".";
        QTest::newRow("a separator") << "ДЕЛО/45";
        QTest::newRow("a backslash") << "ДЕЛО\\45";
        QTest::newRow("an absolute path") << QDir::tempPath() + QStringLiteral("/foliant-stem");
    }

    void stemsOutsideTheWorkingFolderRefused()
    {
        QFETCH(QString, stem);
        WorkingFolder work;
        QVERIFY(QDir().mkpath(QStringLiteral("inner/FRONT")));
        QDir::setCurrent(QStringLiteral("inner"));
        work.addScans(2);
        const Plan plan = PlanFromLines({QStringLiteral("FRONT/IMG_1.JPG <=> x_1.JPG"),
                                         QStringLiteral("FRONT/IMG_2.JPG <=> x_2.JPG"), QString(),
                                         QStringLiteral("ЭЛЕКТРОННЫЙ ЛИСТ-ЗАВЕРИТЕЛЬ ДЕЛА")});
        const RenameResult result = RenamePlan(plan, stem, true, [] { return false; });
        QCOMPARE(result.kind, RenameResult::Failed);
        const QString said = RenameOutcome(result, RenameRun(), OutcomeReader::Window).text;
        QVERIFY2(said.startsWith(QStringLiteral("Имя дела «") + stem + QStringLiteral("»")), qPrintable(said));
        QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size(), 2);

        // New's settings backup stays in the working folder too.
        QVERIFY(writeFile(QStringLiteral("foliant.ini"), OldSettings));
        QString error;
        QVERIFY(!BackupSettings(QStringLiteral("foliant.ini"), stem, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Имя дела «")), qPrintable(error));

        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"inner"});
        QStringList here = QDir(QStringLiteral(".")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        here.sort();
        QCOMPARE(here, (QStringList{"FRONT", "foliant.ini"}));
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/foliant-stem")));
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/foliant-stem.ini")));
    }

    // The paths of the system's calls and the records of the journal are encoded in place: the
    // same bytes as Qt's UTF-8, with the journal's escapes, wherever in the text (and in its blocks
    // of four) the other characters stand; a lone half of a surrogate pair is left to Qt.
    void utf8InPlaceAsQt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QStringLiteral("FRONT/IMG_1234.JPG");
        QTest::newRow("cyrillic among latin") << QStringLiteral("_Д_12_3_45/_Д_12_3_45_0~1_3.JPG");
        QTest::newRow("three bytes") << QStringLiteral("дело 日本 ✓ a");
        QTest::newRow("beyond the basic plane") << QStringLiteral("скан \U0001F4C4.JPG x\U0001D11E");
        QTest::newRow("escapes") << QStringLiteral("a\tb\\c\nd\re\\\\f\tД\tghij\n");
        QTest::newRow("control characters kept") << QStringLiteral("\x01abc\x1f\x7f defg\x1b");
        for (int at = 0; at < 9; ++at) {
            for (const QChar c : {QChar(u'\t'), QChar(u'\\'), QChar(u'Ж')}) {
                QString text = QStringLiteral("abcdefgh");
                text.insert(at, c);
                QTest::newRow(qPrintable(QStringLiteral("U+%1 at %2").arg(c.unicode(), 4, 16, QLatin1Char('0')).arg(at)))
                    << text;
            }
        }
    }
    void utf8InPlaceAsQt()
    {
        QFETCH(QString, text);
        char escapes[128] = {};
        escapes[int('\\')] = '\\';
        escapes[int('\t')] = 't';
        escapes[int('\n')] = 'n';
        escapes[int('\r')] = 'r';
        QByteArray escaped = text.toUtf8();
        escaped.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r");
        for (const char* table : {static_cast<const char*>(nullptr), static_cast<const char*>(escapes)}) {
            QByteArray out(Utf8BytesPerUnit * text.size(), '\0');
            char* const end = WriteUtf8(out.data(), text, table);
            QVERIFY(end);
            out.resize(end - out.constData());
            QCOMPARE(out, table ? escaped : text.toUtf8());
        }
        char room[16];
        QVERIFY(!WriteUtf8(room, QString(QChar(0xd800)) + QStringLiteral("abcd")));
        QVERIFY(!WriteUtf8(room, QStringLiteral("abcd") + QChar(0xdc00)));
    }
};

QTEST_GUILESS_MAIN(TestFileWrites)
#include "tst_filewrites.moc"
