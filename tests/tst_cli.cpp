// foliant-cli end to end: the real program on temporary working folders.

#include "plan/certifying.h"
#include "planfixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};


// Windows' text streams end lines with CR LF; the tests compare lines.
static QString textLines(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
#ifdef Q_OS_WIN
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

static Run cli(const QStringList& args, const QByteArray& input = QByteArray())
{
    QProcess p;
    p.setProgram(FoliantCliProgram());
    p.setArguments(args);
    p.start();
    if (!p.waitForStarted())
        return {};
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), textLines(p.readAllStandardOutput()), textLines(p.readAllStandardError())};
}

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
};

void TestCli::prepareWorkedExample()
{
    WorkingFolder work;
    work.addScans(10, 2500000);
    const Run r = cli(QStringList{"prepare"} + workedExample);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 27); // 10 plan lines, 16 block lines, and the final line break
    QCOMPARE(lines.at(0), "FRONT" + QString(QDir::separator()) + "IMG_1.JPG <=> АРХ_Д_12_3_45_0000~0001_3.JPG");
    QCOMPARE(lines.at(9), "FRONT" + QString(QDir::separator()) + "IMG_10.JPG <=> АРХ_Д_12_3_45_лз_1.JPG");
    QCOMPARE(lines.at(14), QStringLiteral("В электронной копии дела файлов: 10 объёмом 25000000 байт"));
    QCOMPARE(lines.at(25), "Дата оцифровки: " + CertifyingDateText());
    QCOMPARE(lines.at(26), QString());
}

void TestCli::messagesAndUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::newRow("invalid integer") << QStringList{"prepare", "passlist=3-x"} << 1
                                     << "\"x\" is an invalid integer\n";
    QTest::newRow("no source files") << QStringList{"prepare", "ext=TIF"} << 1
                                     << "Отсутствуют исходные файлы для переименования.\n"
                                        "Папка «FRONT», маска *.TIF: в папке нет файлов *.TIF (есть 3 *.JPG).\n";
    QTest::newRow("unknown field") << QStringList{"prepare", "colour=1"} << 2 << "«colour»";
    QTest::newRow("bad check state") << QStringList{"prepare", "LZOK=yes"} << 2 << "«LZOK»";
    QTest::newRow("bad drop-down item") << QStringList{"prepare", "vidnum=3"} << 2 << "«vidnum»";
    QTest::newRow("not an assignment") << QStringList{"prepare", "lzok"} << 2 << "«lzok»";
    QTest::newRow("unknown command") << QStringList{"move"} << 2 << "«move»";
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
    ini.write("[TApplication.Form1]\r\nprefix_Text=ГА\r\nlzok_Checked=0\r\nvidnum_ItemIndex=1\r\n");
    ini.close();

    // Values from the file, then the arguments over them; names in any letter case.
    const Run r = cli({"prepare", "FOND=7", "isopic=0", "isDelo=0", "rezhim=чб", "isRezhim=1"});
    QCOMPARE(r.exitCode, 0);
    const QString s(QDir::separator());
    QCOMPARE(r.out, "FRONT" + s + "IMG_1.JPG <=> ГА_Д_7_0_1_чб.JPG\nFRONT" + s + "IMG_2.JPG <=> ГА_Д_7_1_1_чб.JPG\n");
}

void TestCli::renameWithYes()
{
    WorkingFolder work;
    work.addScans(10, 1000);
    const Run r = cli(QStringList{"rename", "--yes"} + workedExample);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("Опереция переименования успешно завершена.\n"));
    QVERIFY(QFile::exists(QStringLiteral("АРХ_Д_12_3_45/АРХ_Д_12_3_45_0003а~0003б_3.JPG")));
    QVERIFY(QFile::exists(QStringLiteral("АРХ_Д_12_3_45/АРХ_Д_12_3_45_лз_1.JPG")));
    QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size(), 0);
    QFile sheet(QStringLiteral("АРХ_Д_12_3_45/АРХ_Д_12_3_45_элз.TXT"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    const QByteArray bytes = sheet.readAll();
    QVERIFY(bytes.startsWith("\xD0\xAD")); // "Э", no byte-order mark
    QCOMPARE(bytes.count("\r\n"), 15);

    // Again: the scans are gone, so there is nothing to plan.
    const Run again = cli(QStringList{"rename", "--yes"} + workedExample);
    QCOMPARE(again.exitCode, 1);
    QCOMPARE(again.err, QStringLiteral("Отсутствуют исходные файлы для переименования.\n"
                                       "Папка «FRONT», маска *.JPG: в папке нет файлов *.JPG (она пуста).\n"));
}

void TestCli::renameNeedsConfirmation()
{
    WorkingFolder work;
    work.addScans(2);
    // No terminal and no --yes: refused before anything is done.
    const Run r = cli({"rename", "fond=1"}, "да\n");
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
    QTest::newRow("Да with blanks") << QByteArray(" Да \n") << 0 << 0;
    QTest::newRow("нет") << QByteArray("нет\n") << 1 << 2;
    QTest::newRow("end of input") << QByteArray() << 1 << 2;
}

void TestCli::renameAsksOnTerminal()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, exitCode);
    QFETCH(int, left);
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("no `script` command to give foliant-cli a terminal");
    WorkingFolder work;
    work.addScans(2);
    // `script` runs the program on a pseudo-terminal and passes our input to it.
    const QString command = QStringLiteral("'" FOLIANT_BIN_DIR "/foliant-cli' rename --force fond=1; echo \"exit=$?\"");
    const Run r = [&] {
        QProcess p;
        p.start(script, {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
        p.waitForStarted();
        p.write(answer);
        if (answer.isEmpty())
            p.write("\x04"); // end of input on the terminal
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return Run{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString()};
    }();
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
    const Run clean = cli(QStringList{"prepare"} + fields);
    QCOMPARE(clean.err, QString());

    // One scan of the five taken twice, and «по» says sheets 0 to 4: one sheet short.
    QVERIFY(QFile::remove("FRONT/IMG_4.JPG"));
    QVERIFY(QFile::copy("FRONT/IMG_3.JPG", "FRONT/IMG_4.JPG"));
    const Run r = cli(QStringList{command} + extra + fields + QStringList{"lastlist=4"});
    QCOMPARE(r.exitCode, exitCode);
    const QString s(QDir::separator());
    QVERIFY2(r.err.contains("Предупреждение: «FRONT" + s + "IMG_4.JPG»: точная копия файла «FRONT" + s + "IMG_3.JPG»"),
             qPrintable(r.err));
    QVERIFY2(r.err.contains("Предупреждение: Не хватает сканов") && r.err.contains("ожидается сканов: 6, найдено: 5"),
             qPrintable(r.err));
    if (command == "prepare")
        QCOMPARE(r.out, clean.out); // standard output is the plan, as ever
    if (exitCode == 1) {
        QVERIFY(r.err.contains("--force"));
        QCOMPARE(r.out, QString());
        QVERIFY(!QDir(QStringLiteral("АРХ_Д_12_3_45")).exists());
    }
    QCOMPARE(int(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size()), left);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

// A new name taken in the unit's folder: prepare warns of its line, rename names it on failure.
void TestCli::takenNamesNamed()
{
    WorkingFolder work;
    work.addScans(4, 2000);
    const QStringList fields{"prefix=АРХ", "fond=12", "Opic=3", "delo=45"};
    const QString s(QDir::separator());
    const QString taken = "АРХ_Д_12_3_45" + s + "АРХ_Д_12_3_45_0~1_3.JPG";
    QVERIFY(QDir().mkpath("АРХ_Д_12_3_45"));
    QFile blocker(QDir::fromNativeSeparators(taken));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const Run prepared = cli(QStringList{"prepare", "--force"} + fields);
    QVERIFY2(prepared.err.contains("Предупреждение: «FRONT" + s + "IMG_2.JPG»: новое имя уже занято, в папке есть файл «"
                                   + taken + "»"),
             qPrintable(prepared.err));
    const Run renamed = cli(QStringList{"rename", "--yes", "--force"} + fields);
    QVERIFY(renamed.exitCode != 0);
    QVERIFY2(renamed.err.contains("Опереция не выполнена.\n" + taken + ": имя занято другим файлом.\n"),
             qPrintable(renamed.err));
}

static void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void TestCli::orderRefused_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("err");
    QTest::newRow("a name twice") << QByteArray("IMG_2.JPG\nIMG_1.JPG\nIMG_2.JPG\n")
                                  << "Скан «IMG_2.JPG» назван в порядке дважды. Исправьте файл порядка.\n";
    QTest::newRow("no such scan") << QByteArray("IMG_1.JPG\nIMG_4.JPG\n")
                                  << "В папке исходных файлов нет скана «IMG_4.JPG», названного в порядке. "
                                     "Исправьте файл порядка.\n";
}

void TestCli::orderRefused()
{
    QFETCH(QByteArray, order);
    QFETCH(QString, err);
    WorkingFolder work;
    work.addScans(3);
    writeFile(QStringLiteral("order.txt"), order);
    for (const QStringList& args : {QStringList{"prepare", "order=order.txt"}, QStringList{"rename", "--yes", "order=order.txt"}}) {
        const Run r = cli(args);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, err);
        QCOMPARE(r.out, QString());
    }
    QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size(), 3);
}

void TestCli::orderFileAndSettings()
{
    WorkingFolder work;
    work.addScans(4);
    const QString s(QDir::separator());
    const QStringList fields{"fond=1", "vidnum=1", "lzok=0", "isPrefix=0", "isOpic=0", "isDelo=0"};
    // The window's order in foliant.ini: a rescan third, one scan left out, a name now gone.
    writeFile(QStringLiteral("foliant.ini"), "[TApplication.Form1.order_Lines]\r\nCount=4\r\nItem0=IMG_1.JPG\r\n"
                                             "Item1=IMG_2.JPG\r\nItem2=IMG_4.JPG\r\nItem3=IMG_9.JPG\r\n\r\n"
                                             "[TApplication.Form1.leftout_Lines]\r\nCount=1\r\nItem0=IMG_3.JPG\r\n");
    Run r = cli(QStringList{"prepare"} + fields);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, "FRONT" + s + "IMG_1.JPG <=> Д_1_0_1.JPG\nFRONT" + s + "IMG_2.JPG <=> Д_1_1_1.JPG\nFRONT" + s
                 + "IMG_4.JPG <=> Д_1_2_1.JPG\n");
    QVERIFY2(r.err.startsWith("Исключён из плана, остаётся на месте: FRONT" + s + "IMG_3.JPG\nПредупреждение: "),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("«IMG_9.JPG»")), qPrintable(r.err));
    // order= with an empty value: the natural order.
    r = cli(QStringList{"prepare", "order="} + fields);
    QCOMPARE(r.out.count(QStringLiteral(" <=> ")), 4);
    QCOMPARE(r.err, QString());

    // An order file: the scans it names, in its order; the others stay where they are. Undo
    // brings everything back.
    writeFile(QStringLiteral("order.txt"), "IMG_1.JPG\r\nIMG_4.JPG\r\n\r\nIMG_2.JPG\r\n");
    r = cli(QStringList{"rename", "--yes", "order=order.txt"} + fields);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, "Исключён из плана, остаётся на месте: FRONT" + s + "IMG_3.JPG\n");
    QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files), QStringList{"IMG_3.JPG"});
    QCOMPARE(QDir(QStringLiteral("Д_1")).entryList(QDir::Files),
             (QStringList{"Д_1_0_1.JPG", "Д_1_1_1.JPG", "Д_1_2_1.JPG"}));
    r = cli({"undo", "--yes"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QDir(QStringLiteral("FRONT")).entryList(QDir::Files).size(), 4);
}
