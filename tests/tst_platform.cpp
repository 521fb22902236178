// The platform services on the system the tests run on (the Windows build runs this under Wine):
// moves never replace, names outside every single-byte code page survive a whole Rename, paths are
// shown in the system's own form, and a scan is opened by its associated program directly.

#include "statewait.h"
#include "apply/fileopener.h"
#include "files/fileops.h"
#include "files/platform.h"
#include "apply/renameplan.h"
#include "foliantmain/programlook.h"
#include "look/programfont.h"
#include "plan/prepare.h"
#include "planfixture.h"
#include "sheets/sheetnames.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QSettings>
#include <QtTest>

#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#include <tlhelp32.h>
#endif

namespace {

const char RecordOpenArg[] = "--record-open";
const char RecordFileVariable[] = "FOLIANT_RECORD_OPEN";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

#ifdef Q_OS_WIN
// The file name of the program that started this process ("" when it is gone).
QString ParentProgram()
{
    const DWORD self = ::GetCurrentProcessId();
    DWORD parent = 0;
    QString name;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return name;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self)
            parent = entry.th32ParentProcessID;
    }
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == parent)
            name = QString::fromWCharArray(entry.szExeFile);
    }
    ::CloseHandle(snapshot);
    return name;
}
#endif

// This program started as the "viewer" of the test's file type: writes the arguments it got and
// the program that started it to the file named by FOLIANT_RECORD_OPEN.
int RecordOpen(int argc, char* argv[])
{
    QCoreApplication app(argc, argv); // arguments() in full Unicode, from the system's command line
    QString record = app.arguments().mid(2).join(QLatin1Char('\n'));
#ifdef Q_OS_WIN
    record += QStringLiteral("\nparent=") + ParentProgram();
    record += QStringLiteral("\npid=") + QString::number(::GetCurrentProcessId());
#endif
    const QString out = qEnvironmentVariable(RecordFileVariable);
    return writeFile(out + QStringLiteral(".part"), record.toUtf8()) && QFile::rename(out + QStringLiteral(".part"), out) ? 0 : 1;
}

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void moveKeepsNamesAndNeverReplaces_data();
    void moveKeepsNamesAndNeverReplaces();
    void moveInOpenFoldersKeepsNamesAndNeverReplaces_data();
    void moveInOpenFoldersKeepsNamesAndNeverReplaces();
    void renameWithNamesOutsideCodePages();
    void pathsInSystemForm();
    void openGoesToAssociatedProgram_data();
    void openGoesToAssociatedProgram();
    void programLook();
    void fontNamesAnInstalledFace_data();
    void fontNamesAnInstalledFace();
};

void TestPlatform::moveKeepsNamesAndNeverReplaces_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::newRow("latin") << QStringLiteral("IMG_1.JPG") << QStringLiteral("A_0001.JPG");
    QTest::newRow("cyrillic") << QStringLiteral("ИМГ 1.JPG") << QStringLiteral("АРХ_Д_12_лз.JPG");
    QTest::newRow("outside windows-1251")
        << QStringLiteral("скан ẞ 日本 ✓.JPG") << QStringLiteral("АРХ ẞ_中文_ǅ.JPG");
    QTest::newRow("outside the basic plane")
        << QStringLiteral("скан \U0001F4C4.JPG") << QStringLiteral("дело \U0001D11E.JPG");
    QTest::newRow("shell characters") << QStringLiteral("a & b %PATH% ^!.JPG") << QStringLiteral("c;d'e`.JPG");
}

// The names come back from the folder listing exactly as given; a move onto an existing name fails
// and leaves both files as they were.
void TestPlatform::moveKeepsNamesAndNeverReplaces()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir folder(dir.path());
    QVERIFY(writeFile(folder.filePath(source), "scan"));
    QCOMPARE(folder.entryList(QDir::Files), QStringList{source});

    QVERIFY(MoveFileNoReplace(folder.filePath(source), folder.filePath(target)));
    QCOMPARE(folder.entryList(QDir::Files), QStringList{target});
    QCOMPARE(readFile(folder.filePath(target)), QByteArray("scan"));

    QVERIFY(writeFile(folder.filePath(source), "another scan"));
    QVERIFY(!MoveFileNoReplace(folder.filePath(source), folder.filePath(target)));
    QCOMPARE(readFile(folder.filePath(target)), QByteArray("scan"));
    QCOMPARE(readFile(folder.filePath(source)), QByteArray("another scan"));

    // Letter case only: the same file on Windows, where it must not count as "free".
    const QString upper = folder.filePath(target.toUpper());
    if (QFileInfo::exists(upper) && upper != folder.filePath(target)) {
        QVERIFY(!MoveFileNoReplace(folder.filePath(source), upper));
        QCOMPARE(readFile(folder.filePath(target)), QByteArray("scan"));
    }
}

void TestPlatform::moveInOpenFoldersKeepsNamesAndNeverReplaces_data()
{
    moveKeepsNamesAndNeverReplaces_data();
}

// The same by names in open folders: the source looked at and moved from one folder into another,
// never over a file there; a folder that is not there moves nothing.
void TestPlatform::moveInOpenFoldersKeepsNamesAndNeverReplaces()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("сканы")) && root.mkdir(QStringLiteral("дело")));
    const QDir fromDir(root.filePath(QStringLiteral("сканы")));
    const QDir toDir(root.filePath(QStringLiteral("дело")));
    QVERIFY(writeFile(fromDir.filePath(source), "scan"));
    const PlatformFolder from(fromDir.path());
    const PlatformFolder to(toDir.path());
    QCOMPARE(from.pathOf(source), fromDir.filePath(source));

    PlatformFileStat stat;
    QVERIFY(PlatformStatNoFollowAt(from, source, &stat));
    QVERIFY(stat.exists && stat.isFile);
    QCOMPARE(stat.size, qint64(4));
    QVERIFY(PlatformStatNoFollowAt(to, target, &stat));
    QVERIFY(!stat.exists);

    QVERIFY(MoveFileNoReplaceAt(from, source, to, target));
    QCOMPARE(fromDir.entryList(QDir::Files), QStringList());
    QCOMPARE(toDir.entryList(QDir::Files), QStringList{target});
    QCOMPARE(readFile(toDir.filePath(target)), QByteArray("scan"));

    QVERIFY(writeFile(fromDir.filePath(source), "another scan"));
    QString error;
    QVERIFY(!MoveFileNoReplaceAt(from, source, to, target, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFile(toDir.filePath(target)), QByteArray("scan"));
    QCOMPARE(readFile(fromDir.filePath(source)), QByteArray("another scan"));

    const PlatformFolder gone(root.filePath(QStringLiteral("нет")));
    QVERIFY(!MoveFileNoReplaceAt(from, source, gone, target));
    QCOMPARE(readFile(fromDir.filePath(source)), QByteArray("another scan"));
    QVERIFY(PlatformStatNoFollowAt(gone, target, &stat));
    QVERIFY(!stat.exists);
}

// A whole Prepare and Rename whose source folder and stem hold characters that no single-byte code
// page has: every scan arrives under its planned name, the certifying sheet beside them.
void TestPlatform::renameWithNamesOutsideCodePages()
{
    WorkingFolder work;
    const QString front = QStringLiteral("СКАНЫ ẞ 日本");
    work.addScans(3, 100, front);
    JobFields fields = WorkedExampleFields();
    fields.front = front;
    fields.prefix = QStringLiteral("АРХ✓");
    fields.passlist.clear();
    fields.literalist.clear();
    fields.oborotlist.clear();
    fields.lzok = true;

    const PrepareResult prepared = Prepare(fields);
    QCOMPARE(prepared.kind, PrepareResult::Done);
    QCOMPARE(prepared.plan.entries.size(), 3);
    const QString stem = BuildNameStem(fields);
    QVERIFY(stem.startsWith(QStringLiteral("АРХ✓")));
    const RenameResult result = RenamePlan(prepared.plan, stem, true, [] { return false; });
    QCOMPARE(result.kind, RenameResult::Succeeded);
    QCOMPARE(QDir(front).entryList(QDir::Files), QStringList());
    for (const auto& entry : prepared.plan.entries)
        QVERIFY2(QFileInfo::exists(TargetPath(stem, entry.newName)), qPrintable(entry.newName));
    QVERIFY(QFileInfo::exists(CertificatePath(stem)));
}

// Plan lines and messages show paths as the system writes them: "\" on Windows.
void TestPlatform::pathsInSystemForm()
{
    WorkingFolder work;
    work.addScans(1);
    const PrepareResult prepared = Prepare(WorkedExampleFields());
    QCOMPARE(prepared.kind, PrepareResult::Done);
    const QString line = prepared.plan.viewLines().value(0);
    const QString message = CertificateNotWrittenMessage(QStringLiteral("АРХ/АРХ_элз.TXT"), QStringLiteral("нет места"));
#ifdef Q_OS_WIN
    QVERIFY2(line.startsWith(QStringLiteral("FRONT\\IMG_1.JPG <=> ")), qPrintable(line));
    QVERIFY2(message.contains(QStringLiteral("АРХ\\АРХ_элз.TXT")), qPrintable(message));
#else
    QVERIFY2(line.startsWith(QStringLiteral("FRONT/IMG_1.JPG <=> ")), qPrintable(line));
    QVERIFY2(message.contains(QStringLiteral("АРХ/АРХ_элз.TXT")), qPrintable(message));
#endif
}

// The scan goes to the program registered for its type, with its whole Unicode path as one
// argument, started by the shell directly: no command interpreter reads (and mangles) the path.
void TestPlatform::openGoesToAssociatedProgram_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("plain") << QStringLiteral("FRONT/IMG_1.foliantprobe");
    QTest::newRow("outside windows-1251") << QStringLiteral("FRONT/скан ẞ 日本.foliantprobe");
    QTest::newRow("shell characters") << QStringLiteral("FRONT/a & b ^1 (2) !x!.foliantprobe");
}

void TestPlatform::openGoesToAssociatedProgram()
{
#ifndef Q_OS_WIN
    QSKIP("Windows file associations; elsewhere the desktop's opener gets the file URL (tst_apply)");
#else
    QFETCH(QString, relative);
    WorkingFolder work;
    QVERIFY(QDir().mkpath(QStringLiteral("FRONT")));
    QVERIFY(writeFile(relative, "scan"));
    const QString record = QDir(work.path()).filePath(QStringLiteral("opened.txt"));
    qputenv(RecordFileVariable, record.toUtf8());

    const QString command = QStringLiteral("\"%1\" %2 \"%3\"")
                                .arg(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()),
                                     QString::fromLatin1(RecordOpenArg), QStringLiteral("%1"));
    // The user's own classes (Windows reads them first); Wine reads only the machine's, which a
    // user of Windows may not write, so both.
    std::vector<std::unique_ptr<QSettings>> roots;
    for (const char* root : {"HKEY_CURRENT_USER\\Software\\Classes", "HKEY_CLASSES_ROOT"}) {
        roots.push_back(std::make_unique<QSettings>(QString::fromLatin1(root), QSettings::NativeFormat));
        roots.back()->setValue(QStringLiteral(".foliantprobe/."), QStringLiteral("Foliant.Probe"));
        roots.back()->setValue(QStringLiteral("Foliant.Probe/shell/open/command/."), command);
        roots.back()->sync();
    }

    OpenWithAssociatedProgram(relative);

    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(record) && clock.elapsed() < StateWaitMs)
        QTest::qWait(100);
    for (const auto& classes : roots) {
        classes->remove(QStringLiteral(".foliantprobe"));
        classes->remove(QStringLiteral("Foliant.Probe"));
    }

    const QStringList got = QString::fromUtf8(readFile(record)).split(QLatin1Char('\n'));
    QCOMPARE(got.size(), 3);
    // Until the "viewer" has ended, its working folder (ours) cannot be removed.
    if (const HANDLE viewer = ::OpenProcess(SYNCHRONIZE, FALSE, got[2].mid(4).toULong())) {
        ::WaitForSingleObject(viewer, 60000);
        ::CloseHandle(viewer);
    }
    QCOMPARE(got[0], QDir::toNativeSeparators(QDir(work.path()).absoluteFilePath(relative)));
    // Started by this program itself, not by a command interpreter in between.
    QCOMPARE(got[1].toLower(), QStringLiteral("parent=") + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower());
#endif
}

// Every window gets the program's icon in all its sizes; where the system has none of the program
// font's faces, the Windows build brings its own, with Cyrillic, and Qt's Russian texts.
void TestPlatform::programLook()
{
    PrepareProgramLook();
    const QIcon icon = QApplication::windowIcon();
    for (int size : {16, 32, 48, 256})
        QCOMPARE(icon.pixmap(size, size).size(), QSize(size, size));
    QCOMPARE(icon.pixmap(32, 32).toImage(), ProgramIcon().pixmap(32, 32).toImage());

    if (!QFileInfo::exists(QStringLiteral(":/fonts")))
        QSKIP("this build carries no fonts (the system's are used)");
    QVERIFY(QFileInfo::exists(QStringLiteral(":/i18n/qtbase_ru.qm")));
    QCOMPARE(RegisterBundledFonts({QStringLiteral("No Such Face Anywhere")}), QStringList{QStringLiteral("Liberation Sans")});
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    const QFontMetrics metrics(font);
    for (QChar c : QStringLiteral("ФОЛИАНТ листовёрстка"))
        QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
}

// A font names the first of its faces that the system has, and only that one; the program's font
// is drawn in the face the font database would have taken from the whole list.
void TestPlatform::fontNamesAnInstalledFace_data()
{
    QTest::addColumn<QStringList>("faces");
    QTest::addColumn<QStringList>("named");
    const QString installed = InstalledFamilies().value(0);
    const QString absent = QStringLiteral("No Such Face Anywhere");
    const QString absent2 = QStringLiteral("Nor This One");
    QTest::newRow("first missing") << QStringList{absent, installed, absent2} << QStringList{installed};
    QTest::newRow("first there") << QStringList{installed, absent} << QStringList{installed};
    QTest::newRow("another letter case") << QStringList{absent, installed.toUpper()} << QStringList{installed.toUpper()};
    // The font database chooses among faces it does not know, as it did before.
    QTest::newRow("none there") << QStringList{absent, absent2} << QStringList{absent, absent2};
}

void TestPlatform::fontNamesAnInstalledFace()
{
    QFETCH(QStringList, faces);
    QFETCH(QStringList, named);
    QVERIFY(!InstalledFamilies().isEmpty());
    QCOMPARE(InstalledFaces(faces), named);
    QCOMPARE(InstalledFaces(faces), named); // looked up once, the same afterwards

    QFont wholeList;
    wholeList.setFamilies(ProgramFaces());
    wholeList.setPixelSize(12);
    QCOMPARE(QFontInfo(ProgramFont(QFont())).family(), QFontInfo(wholeList).family());
}

int main(int argc, char* argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], RecordOpenArg) == 0)
        return RecordOpen(argc, argv);
    QApplication app(argc, argv);
    TestPlatform test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform.moc"
