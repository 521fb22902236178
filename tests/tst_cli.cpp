// foliant-cli end to end: the real program on temporary working folders.

#include "plan/certifying.h"
#include "planfixture.h"
#include "tablefixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <cerrno>

// An exit code of -1 with empty texts means the program could not be started or did not finish.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};


// Windows' text streams end lines with CR LF; the tests compare lines.
static QString textLines(const QByteArray& bytes)
{
    // Output is read as UTF-8, the Cyrillic messages included.
    QString text = QString::fromUtf8(bytes);
#ifdef Q_OS_WIN
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

// Runs the built foliant-cli with args in the current directory, writes input to its standard
// input and waits with no time limit.
static Run cli(const QStringList& args, const QByteArray& input = QByteArray())
{
    QProcess p;
    p.setProgram(FoliantCliProgram());
    p.setArguments(args);
    p.start();
    // An empty Run, exit code -1, when the program cannot be started.
    if (!p.waitForStarted(-1))
        return {};
    p.write(input);
    // Closing the channel gives the program end of input, so one that reads standard input does
    // not wait for more.
    p.closeWriteChannel();
    // Until it ends, however long a loaded machine takes: a hang is ended by the test's own limit.
    if (!p.waitForFinished(-1))
        return {};
    // Both streams are read only after the program has ended.
    return {p.exitCode(), textLines(p.readAllStandardOutput()), textLines(p.readAllStandardError())};
}

// The fields used by several tests: prefix АРХ, Фонд 12, Опись 3, Дело 45, first sheet 1, sheet 5
// missing, lettered sheet "3 3" and reverse side 7.
static const QStringList workedExample{"prefix=АРХ", "fond=12", "Opic=3", "delo=45", "list=1",
                                       "addzero=1", "passlist=5", "literalist=3 3", "oborotlist=7"};

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void prepareWorkedExample();
    void messagesAndUsage_data();
    void messagesAndUsage();
    void settingsFileGivesDefaults();
    void renameWithYes();
    void renameNeedsConfirmation();
    void renameAsksOnTerminal_data();
    void renameAsksOnTerminal();
    void warnings_data();
    void warnings();
    void takenNamesNamed();
    void orderRefused_data();
    void orderRefused();
    void orderFileAndSettings();
    void nothingHangs_data();
    void nothingHangs();
    void listingErrorOfTheSystem_data();
    void outputToAFullDisk_data();
    void outputToAFullDisk();
    void listingErrorOfTheSystem();
    void queueRenamesAsOneByOne_data();
    void queueRenamesAsOneByOne();
    void queueWrongTableRenamesNothing_data();
    void queueWrongTableRenamesNothing();
    void queueFailedRowsLeaveOthersDone();
    void undoUnitOfQueue();
};

void TestCli::prepareWorkedExample()
{
    WorkingFolder work;
    // Ten scans of 2,500,000 bytes each.
    work.addScans(10, 2500000);
    const Run r = cli(QStringList{"prepare"} + workedExample);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 27); // 10 plan lines, 16 block lines, and the final line break
    // Each plan line is "source <=> new name" with native separators; with addzero=1 sheet numbers
    // are four digits wide.
    QCOMPARE(lines.at(0), "FRONT" + QString(QDir::separator()) + "IMG_1.JPG <=> АРХ_Д_12_3_45_0000~0001_3.JPG");
    QCOMPARE(lines.at(9), "FRONT" + QString(QDir::separator()) + "IMG_10.JPG <=> АРХ_Д_12_3_45_лз_1.JPG");
    // 10 scans × 2,500,000 bytes = 25,000,000 bytes in the block's volume line.
    QCOMPARE(lines.at(14), QStringLiteral("В электронной копии дела файлов: 10 объёмом 25000000 байт"));
    // The date line is built by CertifyingDateText, so the test does not depend on the day it
    // runs.
    QCOMPARE(lines.at(25), "Дата оцифровки: " + CertifyingDateText());
    QCOMPARE(lines.at(26), QString());
}

void TestCli::messagesAndUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    // A bad list value gives exit code 1 and a message word for word, with nothing on standard
    // output.
    QTest::newRow("invalid integer") << QStringList{"prepare", "passlist=3-x"} << 1
                                     << "\"x\" is an invalid integer\n";
    // ext=TIF where the folder holds three JPG scans: the message names the mask and counts what
    // is there instead.
    QTest::newRow("no source files") << QStringList{"prepare", "ext=TIF"} << 1
                                     << "Отсутствуют исходные файлы для переименования.\n"
                                        "Папка «FRONT», маска *.TIF: в папке нет файлов *.TIF (есть 3 *.JPG).\n";
    // Exit code 2 marks a usage error; only the offending name in «» is checked.
    QTest::newRow("unknown field") << QStringList{"prepare", "colour=1"} << 2 << "«colour»";
    QTest::newRow("bad check state") << QStringList{"prepare", "LZOK=yes"} << 2 << "«LZOK»";
    QTest::newRow("bad drop-down item") << QStringList{"prepare", "vidnum=3"} << 2 << "«vidnum»";
    QTest::newRow("not an assignment") << QStringList{"prepare", "lzok"} << 2 << "«lzok»";
    QTest::newRow("unknown command") << QStringList{"move"} << 2 << "«move»";
    // --help ends with 0 and prints the usage on standard output.
    QTest::newRow("help") << QStringList{"--help"} << 0 << "";
}

void TestCli::messagesAndUsage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    WorkingFolder work;
    work.addScans(3);
    const Run r = cli(args);
    QCOMPARE(r.exitCode, exitCode);
    // Exit code 1 compares the whole error text, 2 only a part of it; any other code is help and
    // checks the usage line.
    if (exitCode == 1) {
        QCOMPARE(r.err, err); // word for word, nothing on standard output
        QCOMPARE(r.out, QString());
    } else if (exitCode == 2) {
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QCOMPARE(r.out, QString());
    } else {
        QVERIFY(r.out.contains(QStringLiteral("foliant-cli prepare")));
    }
}

void TestCli::settingsFileGivesDefaults()
{
    WorkingFolder work;
    work.addScans(2);
    QFile ini(QStringLiteral("foliant.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The ini file's section and "name_Property" keys, with CR LF line ends.
    ini.write("[TApplication.Form1]\r\nprefix_Text=ГА\r\nlzok_Checked=0\r\nvidnum_ItemIndex=1\r\n");
    ini.close();

    // Values from the file, then the arguments over them; names in any letter case.
    const Run r = cli({"prepare", "FOND=7", "isopic=0", "isDelo=0", "rezhim=чб", "isRezhim=1"});
    QCOMPARE(r.exitCode, 0);
    const QString s(QDir::separator());
    // Two scans give two lines with ГА from the file, and no ЛЗ line since the file sets
    // lzok_Checked=0.
    QCOMPARE(r.out, "FRONT" + s + "IMG_1.JPG <=> ГА_Д_7_0_1_чб.JPG\nFRONT" + s + "IMG_2.JPG <=> ГА_Д_7_1_1_чб.JPG\n");
}

void TestCli::renameWithYes()
{
    WorkingFolder work;
    work.addScans(10, 1000);
    const Run r = cli(QStringList{"rename", "--yes"} + workedExample);
    QCOMPARE(r.exitCode, 0);
    // The design's sentence, then what was done, as the window says it.
    QCOMPARE(r.out, QStringLiteral("Опереция переименования успешно завершена.\nПеренесено: 10 сканов в папку «%1».\n")
                        .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath("АРХ_Д_12_3_45"))));
    // The lettered sheet "3 3" is a spread of 3а and 3б, sheet numbers four digits wide.
    QVERIFY(QFile::exists(QStringLiteral("АРХ_Д_12_3_45/АРХ_Д_12_3_45_0003а~0003б_3.JPG")));
    QVERIFY(QFile::exists(QStringLiteral("АРХ_Д_12_3_45/АРХ_Д_12_3_45_лз_1.JPG")));
    // Every scan has left FRONT.
    QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size(), 0);
    // The certifying sheet's text file is written into the unit's folder.
    QFile sheet(QStringLiteral("АРХ_Д_12_3_45/АРХ_Д_12_3_45_элз.TXT"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    const QByteArray bytes = sheet.readAll();
    QVERIFY(bytes.startsWith("\xD0\xAD")); // "Э", no byte-order mark
    // The sheet's lines end in CR LF, 15 of them.
    QCOMPARE(bytes.count("\r\n"), 15);

    // Again: the scans are gone, so there is nothing to plan.
    const Run again = cli(QStringList{"rename", "--yes"} + workedExample);
    QCOMPARE(again.exitCode, 1);
    // The same refusal as for a wrong mask, but the reason says the folder is empty.
    QCOMPARE(again.err, QStringLiteral("Отсутствуют исходные файлы для переименования.\n"
                                       "Папка «FRONT», маска *.JPG: в папке нет файлов *.JPG (она пуста).\n"));
}

void TestCli::renameNeedsConfirmation()
{
    WorkingFolder work;
    work.addScans(2);
    // No terminal and no --yes: refused before anything is done.
    const Run r = cli({"rename", "fond=1"}, "да\n");
    // Refused as a usage error, exit code 2, with a message that names --yes; both scans stay in
    // FRONT.
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("--yes")));
    QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size(), 2);
}

void TestCli::renameAsksOnTerminal_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("left"); // scans left in FRONT
    QTest::newRow("да") << QByteArray("да\n") << 0 << 0;
    // Blanks around the answer and a capital letter are still a yes.
    QTest::newRow("Да with blanks") << QByteArray(" Да \n") << 0 << 0;
    QTest::newRow("нет") << QByteArray("нет\n") << 1 << 2;
    // End of input without an answer counts as no: exit 1, scans untouched.
    QTest::newRow("end of input") << QByteArray() << 1 << 2;
}

void TestCli::renameAsksOnTerminal()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, exitCode);
    QFETCH(int, left);
    // script is looked for on PATH; without it the test is skipped, not failed.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("no `script` command to give foliant-cli a terminal");
    WorkingFolder work;
    work.addScans(2);
    // `script` runs the program on a pseudo-terminal and passes our input to it.
    const QString command = QStringLiteral("'" FOLIANT_BIN_DIR "/foliant-cli' rename --force fond=1; echo \"exit=$?\"");
    const Run r = [&] {
        QProcess p;
        // -q, -e and -c run the command quietly on a pseudo-terminal, with the typescript thrown
        // away to /dev/null.
        p.start(script, {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
        p.waitForStarted(-1);
        p.write(answer);
        if (answer.isEmpty())
            p.write("\x04"); // end of input on the terminal
        p.closeWriteChannel();
        if (!p.waitForFinished(-1))
            return Run{};
        // On the pseudo-terminal both of foliant-cli's streams reach script's standard output, so
        // only out is kept.
        return Run{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString()};
    }();
    // The question is asked on the terminal before anything is moved.
    QVERIFY2(r.out.contains(QStringLiteral("Вы хорошо подумали?")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("exit=%1").arg(exitCode)), qPrintable(r.out));
    QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size(), left);
}

void TestCli::warnings_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("left"); // scans left in FRONT

    // prepare prints the warnings beside the plan and ends with 0; rename refuses them with 1;
    // --force renames all five anyway.
    QTest::newRow("prepare: warnings beside the plan") << "prepare" << QStringList() << 0 << 5;
    QTest::newRow("rename refuses") << "rename" << QStringList{"--yes"} << 1 << 5;
    QTest::newRow("rename --force") << "rename" << QStringList{"--yes", "--force"} << 0 << 0;
}

void TestCli::warnings()
{
    QFETCH(QString, command);
    QFETCH(QStringList, extra);
    QFETCH(int, exitCode);
    QFETCH(int, left);

    WorkingFolder work;
    work.addScans(5, 2000);
    const QStringList fields{"prefix=АРХ", "fond=12", "Opic=3", "delo=45"};
    // A first run with no warnings: its plan is the reference the warned prepare must match.
    const Run clean = cli(QStringList{"prepare"} + fields);
    QCOMPARE(clean.err, QString());

    // One scan of the five taken twice, and «по» says sheets 0 to 4: one sheet short.
    QVERIFY(QFile::remove("FRONT/IMG_4.JPG"));
    // IMG_4 is replaced by a copy of IMG_3 under its own name, so the plan's lines stay the same.
    QVERIFY(QFile::copy("FRONT/IMG_3.JPG", "FRONT/IMG_4.JPG"));
    const Run r = cli(QStringList{command} + extra + fields + QStringList{"lastlist=4"});
    QCOMPARE(r.exitCode, exitCode);
    const QString s(QDir::separator());
    QVERIFY2(r.err.contains("Предупреждение: «FRONT" + s + "IMG_4.JPG»: точная копия файла «FRONT" + s + "IMG_3.JPG»"),
             qPrintable(r.err));
    // Sheets 0 to 4 and ЛЗ make six expected scans, against five found.
    QVERIFY2(r.err.contains("Предупреждение: Не хватает сканов") && r.err.contains("ожидается сканов: 6, найдено: 5"),
             qPrintable(r.err));
    if (command == "prepare")
        QCOMPARE(r.out, clean.out); // standard output is the plan, as ever
    // A refused rename prints no plan, creates no unit folder and moves nothing.
    if (exitCode == 1) {
        QVERIFY(r.err.contains("--force"));
        QCOMPARE(r.out, QString());
        QVERIFY(!QDir(QStringLiteral("АРХ_Д_12_3_45")).exists());
    }
    QCOMPARE(int(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size()), left);
}

// Generates main for TestCli; the slots defined below it are declared in the class, so they are
// run all the same.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

// A new name taken in the unit's folder: prepare warns of its line, rename names it on failure.
void TestCli::takenNamesNamed()
{
    WorkingFolder work;
    work.addScans(4, 2000);
    const QStringList fields{"prefix=АРХ", "fond=12", "Opic=3", "delo=45"};
    const QString s(QDir::separator());
    // The target of IMG_2, the second scan, without addzero's padding.
    const QString taken = "АРХ_Д_12_3_45" + s + "АРХ_Д_12_3_45_0~1_3.JPG";
    QVERIFY(QDir().mkpath("АРХ_Д_12_3_45"));
    // QFile is given the path with '/' separators.
    QFile blocker(QDir::fromNativeSeparators(taken));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // prepare names the scan and the file already at its new name.
    const Run prepared = cli(QStringList{"prepare", "--force"} + fields);
    QVERIFY2(prepared.err.contains("Предупреждение: «FRONT" + s + "IMG_2.JPG»: новое имя уже занято, в папке есть файл «"
                                   + taken + "»"),
             qPrintable(prepared.err));
    // With --force the rename goes ahead; the one scan whose name is taken stays, reported as 1 of
    // 4 not done, with a line naming the blocking file.
    const Run renamed = cli(QStringList{"rename", "--yes", "--force"} + fields);
    QVERIFY(renamed.exitCode != 0);
    QVERIFY2(renamed.err.contains("Опереция не выполнена.\nНе выполнено: 1 из 4 сканов. Причины — в строках ниже.\n")
                 && renamed.err.contains("\n" + taken + ": имя занято другим файлом; скан FRONT" + s + "IMG_2.JPG не тронут.\n"),
             qPrintable(renamed.err));
}

static void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed when QFile leaves scope at the end of the helper.
    file.write(bytes);
}

void TestCli::orderRefused_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("err");
    // A name given twice is refused outright.
    QTest::newRow("a name twice") << QByteArray("IMG_2.JPG\nIMG_1.JPG\nIMG_2.JPG\n")
                                  << "Скан «IMG_2.JPG» назван в порядке дважды. Исправьте файл порядка.\n";
    // A name that matches no scan in FRONT is refused too.
    QTest::newRow("no such scan") << QByteArray("IMG_1.JPG\nIMG_4.JPG\n")
                                  << "В папке исходных файлов нет скана «IMG_4.JPG», названного в порядке. "
                                     "Исправьте файл порядка.\n";
    // Control bytes in a name are printed as \x1B and \x7F, so no escape sequence reaches a
    // terminal through the message.
    QTest::newRow("a name with a terminal's escape sequence") << QByteArray("IMG_1.JPG\nIMG\x1b[2J\x7f.JPG\n")
        << "В папке исходных файлов нет скана «IMG\\x1B[2J\\x7F.JPG», названного в порядке. Исправьте файл порядка.\n";
    // A carriage return inside a name is printed as \x0D.
    QTest::newRow("a carriage return inside a name")
        << QByteArray("I\rMG.JPG\n")
        << "В папке исходных файлов нет скана «I\\x0DMG.JPG», названного в порядке. Исправьте файл порядка.\n";
}

void TestCli::orderRefused()
{
    QFETCH(QByteArray, order);
    QFETCH(QString, err);
    WorkingFolder work;
    work.addScans(3);
    writeFile(QStringLiteral("order.txt"), order);
    // prepare and rename must refuse the same way: exit 1, the same message, nothing on standard
    // output.
    for (const QStringList& args : {QStringList{"prepare", "order=order.txt"}, QStringList{"rename", "--yes", "order=order.txt"}}) {
        const Run r = cli(args);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, err);
        QCOMPARE(r.out, QString());
    }
    // All three scans stay where they were.
    QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size(), 3);
}

void TestCli::orderFileAndSettings()
{
    WorkingFolder work;
    work.addScans(4);
    const QString s(QDir::separator());
    // No ЛЗ, single pages, and no prefix, Опись or Дело, so the names are "Д_1_<sheet>_1".
    const QStringList fields{"fond=1", "vidnum=1", "lzok=0", "isPrefix=0", "isOpic=0", "isDelo=0"};
    // The window's order in foliant.ini: a rescan third, one scan left out, a name now gone.
    writeFile(QStringLiteral("foliant.ini"), "[TApplication.Form1.order_Lines]\r\nCount=4\r\nItem0=IMG_1.JPG\r\n"
                                             "Item1=IMG_2.JPG\r\nItem2=IMG_4.JPG\r\nItem3=IMG_9.JPG\r\n\r\n"
                                             "[TApplication.Form1.leftout_Lines]\r\nCount=1\r\nItem0=IMG_3.JPG\r\n");
    // The order from the ini file: IMG_1, IMG_2 and IMG_4 in that order, IMG_3 left out and
    // reported first on standard error, and IMG_9 only warned of, not refused as an order file's
    // unknown name is.
    Run r = cli(QStringList{"prepare"} + fields);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, "FRONT" + s + "IMG_1.JPG <=> Д_1_0_1.JPG\nFRONT" + s + "IMG_2.JPG <=> Д_1_1_1.JPG\nFRONT" + s
                 + "IMG_4.JPG <=> Д_1_2_1.JPG\n");
    QVERIFY2(r.err.startsWith("Исключён из плана, остаётся на месте: FRONT" + s + "IMG_3.JPG\nПредупреждение: "),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("«IMG_9.JPG»")), qPrintable(r.err));
    // order= with an empty value: the natural order.
    r = cli(QStringList{"prepare", "order="} + fields);
    // All four scans and no message: an empty order= sets aside the ini file's left-out list as
    // well.
    QCOMPARE(r.out.count(QStringLiteral(" <=> ")), 4);
    QCOMPARE(r.err, QString());

    // An order file: the scans it names, in its order; the others stay where they are. Undo
    // brings everything back.
    writeFile(QStringLiteral("order.txt"), "IMG_1.JPG\r\nIMG_4.JPG\r\n\r\nIMG_2.JPG\r\n");
    r = cli(QStringList{"rename", "--yes", "order=order.txt"} + fields);
    QCOMPARE(r.exitCode, 0);
    // IMG_3, which the file does not name, is reported and left in FRONT.
    QCOMPARE(r.err, "Исключён из плана, остаётся на месте: FRONT" + s + "IMG_3.JPG\n");
    QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files), QStringList{"IMG_3.JPG"});
    QCOMPARE(QDir(QStringLiteral("Д_1")).entryList(QDir::Files),
             (QStringList{"Д_1_0_1.JPG", "Д_1_1_1.JPG", "Д_1_2_1.JPG"}));
    // undo with no unit undoes the last run and puts all four scans back in FRONT.
    r = cli({"undo", "--yes"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size(), 4);
}

// What prepare and rename read back is opened without waiting and read only while it is a
// regular file of a bounded size: a FIFO or a device in its place is refused, never waited on nor
// read for ever. `kind`: "fifo" or "huge" (larger than anything read back) made at `path`, or a
// device given as the path. In `err`, %LOCK is the lock file's full path.
void TestCli::nothingHangs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    // The one message for any path that is not a regular file.
    const QString notRegular = QStringLiteral("это не обычный файл (папка, канал или устройство)");
    QTest::newRow("order= a FIFO") << "order.txt" << "fifo" << QStringList{"prepare", "order=order.txt"} << 1
                                   << "Не удалось прочитать файл порядка «order.txt»: " + notRegular + ".\n";
    // A device given directly as the order path, with nothing made on the disk.
    QTest::newRow("order=/dev/zero") << "/dev/zero" << "device" << QStringList{"prepare", "order=/dev/zero"} << 1
                                     << "Не удалось прочитать файл порядка «/dev/zero»: " + notRegular + ".\n";
    // One byte over 64 MiB: the limit is refused before anything is read.
    QTest::newRow("order= larger than anything read back")
        << "order.txt" << "huge" << QStringList{"prepare", "order=order.txt"} << 1
        << QStringLiteral("Не удалось прочитать файл порядка «order.txt»: файл больше 64 МБ: такой файл программа не"
                          " читает.\n");
    // prepare ends with 0 with a FIFO as the lock; its error text is not compared.
    QTest::newRow("the lock a FIFO, prepare") << "foliant.lock" << "fifo" << QStringList{"prepare"} << 0 << QString();
    // rename refuses a lock that is not a regular file before changing anything.
    QTest::newRow("the lock a FIFO, rename")
        << "foliant.lock" << "fifo" << QStringList{"rename", "--yes"} << 1
        << QStringLiteral("Рабочую папку не удалось занять для работы с файлами: файл %LOCK нельзя использовать как"
                          " замок (это не обычный файл). Ничего не изменено.\n");
}

void TestCli::nothingHangs()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
#ifdef Q_OS_WIN
    // Skips the rows on Windows before any file is made.
    QSKIP("no FIFOs nor /dev/zero on Windows");
#endif
    WorkingFolder work;
    work.addScans(3);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(QProcess::execute("mkfifo", {path}), 0);
    if (kind == QLatin1String("huge")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize((qint64(64) << 20) + 1)); // sparse: nothing is written
    }
    QProcess p;
    p.start(FoliantCliProgram(), args);
    // Closed at once, so the program is never left waiting on its standard input.
    p.closeWriteChannel();
    // A program that waits for ever is ended by the test's own time limit, one that reads for ever
    // runs out of memory: neither ends with an exit code of its own.
    QVERIFY(p.waitForFinished(-1));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exitCode);
    if (exitCode != 0)
        QCOMPARE(textLines(p.readAllStandardError()),
                 err.replace(QStringLiteral("%LOCK"), QDir::current().absoluteFilePath(QStringLiteral("foliant.lock"))));
    // All three scans stay in FRONT whatever the row.
    QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size(), 3);
}

// The system's own failure of a folder read, injected into foliant-cli by strace (one EIO at a
// read of the listing of 1,500 scans, after its first batch of entries): prepare refuses, naming
// the folder and the reason, and prints no plan; rename moves nothing.
void TestCli::listingErrorOfTheSystem_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("prepare") << "prepare";
    QTest::newRow("rename") << "rename";
}

void TestCli::listingErrorOfTheSystem()
{
    QFETCH(QString, command);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed (make test installs it)");
    WorkingFolder work;
    // 1,500 scans, so the listing takes several getdents64 calls.
    const int count = 1500;
    work.addScans(count);
    const QStringList cliArgs = command == QLatin1String("rename") ? QStringList{"rename", "--yes", "--force"}
                                                                   : QStringList{"prepare"};
    // The listing's reads are the only ones of a folder: counted first, then the second fails.
    QProcess counted;
    // -c prints a table of call counts to standard error; -f follows every thread; only prepare is
    // counted, since it lists the same folder.
    counted.start(strace, QStringList{"-f", "-qq", "-c", "-e", "trace=getdents64", FoliantCliProgram(), "prepare"});
    QVERIFY(counted.waitForFinished(-1));
    // Skipped when strace runs but cannot trace the program here.
    if (counted.exitCode() != 0)
        QSKIP(qPrintable("strace cannot trace here: " + QString::fromLocal8Bit(counted.readAllStandardError())));
    // The summary's row: % time, seconds, usecs/call, calls, [errors,] getdents64. More than two
    // reads: the second one is half-way through the folder.
    const QString summary = QString::fromLocal8Bit(counted.readAllStandardError());
    // Captures the calls column; the errors column that follows may be absent.
    const QRegularExpressionMatch row
        = QRegularExpression(QStringLiteral("^\\s*\\S+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+(\\d+\\s+)?getdents64$"),
                             QRegularExpression::MultilineOption)
              .match(summary);
    QVERIFY2(row.hasMatch() && row.captured(1).toInt() > 2, qPrintable(summary));

    QProcess p;
    // The second getdents64 call fails with EIO; -o /dev/null keeps strace's own output out of the
    // program's standard error.
    p.start(strace, QStringList{"-f", "-qq", "-o", "/dev/null", "-e", "trace=getdents64", "-e",
                                "inject=getdents64:error=EIO:when=2", FoliantCliProgram()}
                        + cliArgs);
    QVERIFY(p.waitForFinished(-1));
    const QString err = textLines(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 1);
    // The reason is the system's own text for EIO.
    QVERIFY2(err.contains(QStringLiteral("Папка «FRONT» не прочитана до конца: %1").arg(qt_error_string(EIO))),
             qPrintable(err));
    QCOMPARE(textLines(p.readAllStandardOutput()), QString());
    // No scan moved, and no journal written.
    QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size(), count);
    QVERIFY(!QFileInfo::exists(QStringLiteral("foliant-journal.txt")));
}

// Standard output sent to a full disk: what the command printed is lost, so it does not end as a
// success, and says why on standard error.
void TestCli::outputToAFullDisk_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("the plan") << (QStringList{"prepare"} + workedExample);
    QTest::newRow("a clean verify") << QStringList{"verify", "АРХ_Д_12_3_45"};
    QTest::newRow("help") << QStringList{"--help"};
}

void TestCli::outputToAFullDisk()
{
    QFETCH(QStringList, args);
    // /dev/full is needed: every write to it fails with ENOSPC.
    if (QSysInfo::kernelType() != QLatin1String("linux") || !QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    WorkingFolder work;
    work.addScans(4, 1000);
    if (args.first() == QLatin1String("verify"))
        QCOMPARE(cli(QStringList{"rename", "--yes", "withsha=1"} + workedExample).exitCode, 0);
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(FoliantCliProgram(), args);
    QVERIFY(p.waitForFinished(-1));
    // Even help and a clean verify end with 1 once their output is lost.
    QCOMPARE(p.exitCode(), 1);
    const QString err = textLines(p.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("Вывод команды не записан целиком: %1").arg(qt_error_string(ENOSPC))), qPrintable(err));
}

// Every file under the working folder but the program's own (journals, lock) and the table, with
// its bytes: what a run leaves on the disk.
static QMap<QString, QByteArray> filesOnDisk()
{
    QMap<QString, QByteArray> files;
    // Hidden files are included and subfolders walked.
    QDirIterator it(QStringLiteral("."), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Strips the leading "./" so keys are relative paths such as "FRONT/45/IMG_1.JPG".
        const QString path = it.next().mid(2);
        // Skips the program's own files and the table; in a QMap keyed by path the comparison does
        // not depend on listing order.
        if (path.startsWith(QLatin1String("foliant-")) || path.startsWith(QLatin1String("foliant.")) || path.startsWith(QLatin1String("units.")))
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(path, file.readAll());
    }
    return files;
}

// Three units of one inventory, their scans in FRONT/<Дело>.
static const TableRows dayTable{
    {QStringLiteral("№ п/п"), QStringLiteral("Фонд"), QStringLiteral("Опись"), QStringLiteral("Дело"), QStringLiteral("Заголовок"),
     QStringLiteral("Лист"), QStringLiteral("Пропущенные"), QStringLiteral("Литерные"), QStringLiteral("Оборотные")},
    {"1", "12", "3", "45", QStringLiteral("Переписка"), "1", "5", "3 3", "7"},
    {"2", "12", "3", "46", QStringLiteral("Приказы"), "1", "", "", "2, 4-5"},
    {"3", "12", "3", "47", QStringLiteral("Отчёт"), "0", "", "", ""}};
// Given on the command line to every run of these tests, by hand and queued alike.
static const QStringList dayBase{"prefix=АРХ", "addzero=1"};

static void addDayScans(const WorkingFolder& work)
{
    // 10, 6 and 3 scans of different sizes in one subfolder of FRONT per unit.
    work.addScans(10, 2000, QStringLiteral("FRONT/45"));
    work.addScans(6, 2100, QStringLiteral("FRONT/46"));
    work.addScans(3, 2200, QStringLiteral("FRONT/47"));
}

void TestCli::queueRenamesAsOneByOne_data()
{
    QTest::addColumn<QString>("format");
    // The same table in each format TableOf writes.
    for (const char* format : {"csv", "csv-1251", "xlsx", "ods"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

void TestCli::queueRenamesAsOneByOne()
{
    QFETCH(QString, format);
    // By hand, one unit after another, with the fields of each row.
    QMap<QString, QByteArray> byHand;
    {
        WorkingFolder work;
        addDayScans(work);
        // Each row's fields by hand, front= naming the unit's subfolder.
        const QList<QStringList> units{
            {"fond=12", "Opic=3", "delo=45", "list=1", "passlist=5", "literalist=3 3", "oborotlist=7", "front=FRONT/45"},
            {"fond=12", "Opic=3", "delo=46", "list=1", "passlist=", "literalist=", "oborotlist=2, 4-5", "front=FRONT/46"},
            {"fond=12", "Opic=3", "delo=47", "list=0", "passlist=", "literalist=", "oborotlist=", "front=FRONT/47"}};
        for (const QStringList& unit : units) {
            const Run r = cli(QStringList{"rename", "--yes", "--force"} + dayBase + unit);
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        }
        byHand = filesOnDisk();
    }
    WorkingFolder work;
    addDayScans(work);
    // The table is named units.<ext>, which filesOnDisk skips.
    const QString table = "units." + TableExtension(format);
    writeFile(table, TableOf(dayTable, format));
    // queue without --rename only lists the units: one line each, the first for table row 2.
    const Run listing = cli(QStringList{"queue", table} + dayBase);
    QCOMPARE(listing.exitCode, 0);
    QVERIFY2(listing.out.startsWith(QStringLiteral("Строка 2 · АРХ_Д_12_3_45 · сканов: 10 · листы 1–7 · готово\n")),
             qPrintable(listing.out));
    QCOMPARE(listing.out.count('\n'), 3);
    const Run r = cli(QStringList{"queue", table, "--rename", "--yes", "--force"} + dayBase);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QMap<QString, QByteArray> queued = filesOnDisk();
    // Keys first, so a missing or extra file shows by name before the byte comparison.
    QCOMPARE(queued.keys(), byHand.keys());
    QVERIFY(queued == byHand);
    // The queued run also writes each unit's certifying sheet.
    QVERIFY(QFileInfo::exists(QStringLiteral("АРХ_Д_12_3_46/АРХ_Д_12_3_46_элз.TXT")));
    QCOMPARE(QDir(QStringLiteral("FRONT/45")).entryList(QDir::Files), QStringList());
}

void TestCli::queueWrongTableRenamesNothing_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("err");
    // A ";" table without a Дело or № п/п column is refused before anything moves.
    QTest::newRow("no Дело column") << QByteArray("Фонд;Заголовок\n12;x\n") << "нет столбца «Дело» или «№ п/п»";
    // An old .xls file under the .csv name is refused with a hint to save the table again.
    QTest::newRow("old .xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << "Сохраните её";
}

void TestCli::queueWrongTableRenamesNothing()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, err);
    WorkingFolder work;
    addDayScans(work);
    // Taken before the table is written, though filesOnDisk would skip it anyway.
    const QMap<QString, QByteArray> before = filesOnDisk();
    writeFile(QStringLiteral("units.csv"), table);
    const Run r = cli(QStringList{"queue", "units.csv", "--rename", "--yes", "--force"} + dayBase);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    // Nothing on the disk changed.
    QVERIFY(filesOnDisk() == before);
}

void TestCli::queueFailedRowsLeaveOthersDone()
{
    WorkingFolder work;
    // Four units; 47 has no scan folder at all.
    work.addScans(3, 2000, QStringLiteral("FRONT/45"));
    work.addScans(3, 2000, QStringLiteral("FRONT/46"));
    work.addScans(3, 2000, QStringLiteral("FRONT/48"));
    QVERIFY(QFile::remove("FRONT/48/IMG_2.JPG"));
    QVERIFY(QFile::copy("FRONT/48/IMG_1.JPG", "FRONT/48/IMG_2.JPG")); // a warning: a scan taken twice
    work.addScans(3, 2000, QStringLiteral("FRONT/49"));
    // 46: a list that is none; 47: no scans; 48: warnings, no --force.
    writeFile(QStringLiteral("units.csv"), "Дело;Фонд;Литерные\r\n45;1;\r\n46;1;5а-\r\n47;1;\r\n48;1;\r\n49;1;\r\n");
    // No --force, so unit 48's warnings stop it; --report writes day.csv.
    const Run r = cli({"queue", "units.csv", "--rename", "--yes", "--report", "day.csv", "fond=9", "Opic=3", "isPrefix=0"});
    QCOMPARE(r.exitCode, 1);
    // The bad lettered list is named by row and column letter.
    QVERIFY2(r.err.contains(QStringLiteral("Строка 3, столбец C «Литерные»: «5а-»")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("Строка 4: дело Д_1_3_47 не переименовано.")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("Строка 5: дело Д_1_3_48 не переименовано.")), qPrintable(r.err));
    for (const char* done : {"Д_1_3_45", "Д_1_3_49"})
        QCOMPARE(QDir(QString::fromUtf8(done)).entryList(QDir::Files).size(), 4); // three scans and the sheet
    for (const char* left : {"FRONT/46", "FRONT/48"})
        QCOMPARE(QDir(QString::fromUtf8(left)).entryList(QDir::Files).size(), 3);

    // The day's report: UTF-8 with a byte-order mark, ";", a row a unit with its state.
    QFile report(QStringLiteral("day.csv"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QByteArray bytes = report.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBFСтрока;Фонд;Опись;Дело;Заголовок;Сканов;"));
    // mid(3) drops the byte-order mark; the header and five units give six lines.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6);
    QStringList states;
    for (const QString& line : lines.mid(1))
        states.append(line.section(';', 0, 3) + ';' + line.section(';', 10, 10).remove('"').section(':', 0, 0));
    // Each unit's state in table order; unit 47's is "нет сканов".
    QCOMPARE(states, (QStringList{"2;1;3;45;переименовано", "3;1;3;46;ошибка", "4;1;3;47;нет сканов", "5;1;3;48;предупреждения",
                                  "6;1;3;49;переименовано"}));
}

void TestCli::undoUnitOfQueue()
{
    WorkingFolder work;
    addDayScans(work);
    // What the disk held before the queue, to compare once everything is undone.
    const QMap<QString, QByteArray> before = filesOnDisk();
    writeFile(QStringLiteral("units.csv"), TableOf(dayTable, QStringLiteral("csv")));
    // All three units renamed in one queued run.
    QCOMPARE(cli(QStringList{"queue", "units.csv", "--rename", "--yes", "--force"} + dayBase).exitCode, 0);
    const QMap<QString, QByteArray> renamed = filesOnDisk();

    // The middle unit, from the journal kept under its name: exactly it comes back.
    Run r = cli({"undo", "--yes", "АРХ_Д_12_3_46"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Expected: the renamed state with unit 46's scans back in FRONT/46 and its renamed files
    // gone.
    QMap<QString, QByteArray> expected = renamed;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("FRONT/46/")))
            expected.insert(it.key(), it.value());
    }
    for (const QString& path : renamed.keys()) {
        if (path.startsWith(QStringLiteral("АРХ_Д_12_3_46/")))
            expected.remove(path);
    }
    QVERIFY(filesOnDisk() == expected);
    // The unit's folder and its own journal are removed.
    QVERIFY(!QFileInfo::exists(QStringLiteral("АРХ_Д_12_3_46")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("foliant-journal-АРХ_Д_12_3_46.txt")));
    // Its journal is gone, so a second undo of it fails with 1.
    r = cli({"undo", "--yes", "АРХ_Д_12_3_46"});
    QCOMPARE(r.exitCode, 1);

    // undo without a unit is the last run, as ever; a unit name that is a path is refused.
    QCOMPARE(cli({"undo", "--yes"}).exitCode, 0);
    // The last run was the queue's last unit, so 47's three scans are back.
    QCOMPARE(QDir(QStringLiteral("FRONT/47")).entryList(QDir::Files).size(), 3);
    // A unit name that is a path is refused as a usage error, exit 2.
    QCOMPARE(cli({"undo", "--yes", "../АРХ_Д_12_3_45"}).exitCode, 2);
    QCOMPARE(cli({"undo", "--yes", "АРХ_Д_12_3_45"}).exitCode, 0);
    // With 45 undone as well, the disk is back to where it began.
    QVERIFY(filesOnDisk() == before);
}
