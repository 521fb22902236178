// The rename plan: natural order, Prepare and the certifying sheet.

#include "plan/certifying.h"
#include "plan/naturalorder.h"
#include "plan/prepare.h"
#include "plan/sourcefiles.h"
#include "planfixture.h"
#include "sheets/sheetnames.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

#include <cstdio>
#include <functional>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

static QString sep()
{
    return QString(QDir::separator());
}

// The new names of a plan's lines, without stem, mark and extension, joined by spaces.
static QString namesOf(const QStringList& lines, const QString& stemPart, const QString& tail)
{
    QStringList parts;
    for (const QString& line : lines) {
        // A line without the plan separator ends the loop. In a view the rename lines come first,
        // and the blank line that opens the certifying block stops the parsing there, so the
        // block's text is never read as names.
        const int at = line.indexOf(PlanSeparator());
        if (at < 0)
            break;
        // The new name is whatever follows the separator. For a line ending in `<=>
        // Д_1___0~1_3.JPG`, `name` is `Д_1___0~1_3.JPG`.
        QString name = line.mid(at + PlanSeparator().size());
        // A wrong stem or tail returns a message in place of the joined parts. The caller's
        // QCOMPARE then fails and shows the offending name.
        if (!name.startsWith(stemPart) || !name.endsWith(tail))
            return QStringLiteral("unexpected name ") + name;
        // Keeps the middle of the name: its length minus the stem and tail lengths. For
        // `Д_1___0~1_3.JPG` that is 15 − 6 − 4 = 5 characters, giving `0~1_3`.
        parts << name.mid(stemPart.size(), name.size() - stemPart.size() - tail.size());
    }
    return parts.join(QLatin1Char(' '));
}

// Qt Test runs each private slot as a test function. A slot that has a `_data` twin runs once for
// each row added there, and reads that row's columns with QFETCH.
class TestPlan : public QObject {
    Q_OBJECT
private slots:
    void naturalCompare_data();
    void naturalCompare();
    void sortNaturally_data();
    void sortNaturally();
    void sortNaturallyAgreesWithCompare();
    void workedExample();
    void sheetParts_data();
    void sheetParts();
    void refusals_data();
    void refusals();
    void listing();
    void refusedFieldsAndStems_data();
    void refusedFieldsAndStems();
    void refusedSourceFiles_data();
    void refusedSourceFiles();
    void certifyingSheetEdges();
    void sourcesUnchanged();
};

void TestPlan::naturalCompare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("result");
    QTest::newRow("by value") << "IMG_2.JPG" << "IMG_10.JPG" << -1;
    QTest::newRow("leading zeros by value") << "IMG_0002.JPG" << "IMG_0010.JPG" << -1;
    // Equal values fall back to the length of the digit run, shorter first, so IMG_7 precedes
    // IMG_007. The next row shows the fallback only decides at the end: IMG_007 still precedes
    // IMG_8 because 7 < 8 is settled first.
    QTest::newRow("shorter digit run breaks a tie") << "IMG_7.JPG" << "IMG_007.JPG" << -1;
    QTest::newRow("tie broken before a later number") << "IMG_007.JPG" << "IMG_8.JPG" << -1;
    QTest::newRow("digit before letter") << "IMG_1.JPG" << "IMG_A.JPG" << -1;
    QTest::newRow("spaces before numbers") << "Scan 2.JPG" << "Scan 10.JPG" << -1;
    QTest::newRow("space counts in a numeric tie") << "x7" << "x 7" << -1;
    QTest::newRow("prefix first") << "IMG_" << "IMG_1" << -1;
    // The runs 12 and 1 compare as values, so IMG_12 sorts after IMG_1 even though the two share
    // the characters `IMG_1`.
    QTest::newRow("shared beginning inside a number") << "IMG_12.JPG" << "IMG_1.JPG" << 1;
    QTest::newRow("shared number, then spaces count") << "1 7" << "1  7" << -1;
    QTest::newRow("shared number, then zeros count") << "a1b 07" << "a1b 7" << 1;
    QTest::newRow("shared runs, then letters") << "x12y3b" << "x12y3a" << 1;
    QTest::newRow("identical") << "IMG_1.JPG" << "IMG_1.JPG" << 0;
    QTest::newRow("empty first") << "" << "a" << -1;
    QTest::newRow("both empty") << "" << "" << 0;
    // Both values are past 2^64 − 1, so parsing the runs into 64-bit integers would overflow. The
    // row requires them ordered by their last digit.
    QTest::newRow("beyond 64 bits") << "a18446744073709551617" << "a18446744073709551616" << 1;
    // These two nineteen-digit values round to the same double. The row requires them to be
    // ordered as exact digits.
    QTest::newRow("long equal-looking doubles differ") << "a1234567890123456789" << "a1234567890123456788" << 1;
    // The 0 in the result column of these two rows is never compared. The test body checks them by
    // data tag instead.
    QTest::newRow("letter case is significant") << "img_2" << "IMG_10" << 0; // see test body
    QTest::newRow("a case-only difference is a difference") << "IMG_1.JPG" << "img_1.JPG" << 0; // see test body
}

void TestPlan::naturalCompare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, result);
    // These two rows leave the sign open and are picked out by their data tag. For them only
    // non-zero and antisymmetry are required.
    if (QTest::currentDataTag() == QByteArray("letter case is significant")
        || QTest::currentDataTag() == QByteArray("a case-only difference is a difference")) {
        // Letter case is significant: the two never compare equal, and the order is symmetric.
        const int ab = NaturalCompare(a, b);
        QVERIFY(ab != 0);
        QCOMPARE(NaturalCompare(b, a), -ab);
        return;
    }
    // Every other row is also checked with the arguments swapped. Swapping must negate the result,
    // so a 0 row must compare equal both ways.
    QCOMPARE(NaturalCompare(a, b), result);
    QCOMPARE(NaturalCompare(b, a), -result);
}

void TestPlan::sortNaturally_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("numbers") << QStringList{"IMG_10.JPG", "IMG_2.JPG", "IMG_1.JPG"}
                             << QStringList{"IMG_1.JPG", "IMG_2.JPG", "IMG_10.JPG"};
    QTest::newRow("zeros") << QStringList{"IMG_007.JPG", "IMG_7.JPG", "IMG_8.JPG"}
                           << QStringList{"IMG_7.JPG", "IMG_007.JPG", "IMG_8.JPG"};
    QTest::newRow("digit before letter") << QStringList{"IMG_A.JPG", "IMG_1.JPG"}
                                         << QStringList{"IMG_1.JPG", "IMG_A.JPG"};
    QTest::newRow("with folder") << QStringList{"FRONT/IMG_100.JPG", "FRONT/IMG_99.JPG"}
                                 << QStringList{"FRONT/IMG_99.JPG", "FRONT/IMG_100.JPG"};
}

void TestPlan::sortNaturally()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    // Keeps the unsorted input. IsSortedNaturally(given) must be true exactly when the input
    // already equals the expected order; in every row here it does not, so the check expects
    // false.
    const QStringList given = before;
    // SortNaturally sorts in place, so `before` now holds the result.
    SortNaturally(before);
    QCOMPARE(before, after);
    QVERIFY(IsSortedNaturally(after));
    QCOMPARE(IsSortedNaturally(given), given == after);
}

// The sort takes shortcuts for names of one text and a number: on names of every shape it must
// give the order the comparison gives.
void TestPlan::sortNaturallyAgreesWithCompare()
{
    // Besides text followed by a number, these give other shapes. There is an empty text, two case
    // variants, a trailing space and Cyrillic. `a1b` and `IMG_0` contain digits themselves, so a
    // generated name can hold two number runs or one run split across text and number.
    const QStringList texts{"", "IMG_", "img_", "IMG ", "Скан_", "a1b", "IMG_0", "x-"};
    // The numbers cover leading zeros, several all-zero runs, and values near 10^18 and 2^64.
    // These are the places where a shortcut through machine integers could disagree with the
    // digit-by-digit comparison.
    const QStringList numbers{"1", "2", "10", "007", "7", "0", "000", "99999999999999999",
                              "999999999999999999", "1000000000000000000", "18446744073709551616",
                              "00000000000000000000001"};
    const QStringList tails{"", ".JPG", "a.JPG", " 2.JPG", "_1", " "};
    // A fixed seed, so every run generates the same twenty lists and any failure repeats.
    QRandomGenerator random(1812);
    for (int round = 0; round < 20; ++round) {
        QStringList names;
        for (int k = 0; k < 60; ++k) {
            names.append(texts.at(random.bounded(int(texts.size()))) + numbers.at(random.bounded(int(numbers.size())))
                         + tails.at(random.bounded(int(tails.size()))));
        }
        QStringList expected = names;
        // The reference order is std::stable_sort with NaturalCompare. Being stable, it keeps
        // names that compare equal in input order, so the exact QCOMPARE below also requires
        // SortNaturally to keep such names in input order.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const QString& a, const QString& b) { return NaturalCompare(a, b) < 0; });
        SortNaturally(names);
        QCOMPARE(names, expected);
        // Told sorted without a sort, and not once two names that differ trade places.
        QVERIFY(IsSortedNaturally(names));
        // bounded(size − 1) picks an index that has a successor. With 60 names that is 0 to 58.
        const int at = random.bounded(int(names.size()) - 1);
        // Only a strictly ordered pair is swapped. Swapping two equal names would leave the list
        // sorted, and the negative check below would then be wrong.
        if (NaturalCompare(names.at(at), names.at(at + 1)) < 0) {
            names.swapItemsAt(at, at + 1);
            QVERIFY(!IsSortedNaturally(names));
        }
    }
}

void TestPlan::workedExample()
{
    // addScans(10, 2500000) makes ten scans. The certifying block below reports 10 files of
    // 25000000 bytes, which is 10 × 2500000, so the second argument is the size of each scan.
    WorkingFolder work;
    work.addScans(10, 2500000);
    const PrepareResult result = Prepare(WorkedExampleFields());
    QCOMPARE(result.kind, PrepareResult::Done);

    // These are the expected new names in scan order. The spreads run 0000~0001 on; the lettered
    // sheets 3а and 3б follow 3; missing sheet 5 makes the spread 0004~0006; sheet 7's reverse is
    // 0007_2; and the tenth scan is the certifying sheet лз_1.
    const QStringList names{
        "АРХ_Д_12_3_45_0000~0001_3.JPG",  "АРХ_Д_12_3_45_0001~0002_3.JPG", "АРХ_Д_12_3_45_0002~0003_3.JPG",
        "АРХ_Д_12_3_45_0003~0003а_3.JPG", "АРХ_Д_12_3_45_0003а~0003б_3.JPG", "АРХ_Д_12_3_45_0003б~0004_3.JPG",
        "АРХ_Д_12_3_45_0004~0006_3.JPG",  "АРХ_Д_12_3_45_0006~0007_3.JPG", "АРХ_Д_12_3_45_0007_2.JPG",
        "АРХ_Д_12_3_45_лз_1.JPG"};
    QStringList expected;
    // The sources are FRONT/IMG_1 to IMG_10 in natural order, so IMG_10 pairs with the tenth name
    // and not the second.
    for (int i = 0; i < names.size(); ++i)
        expected << QStringLiteral("FRONT") + sep() + QStringLiteral("IMG_%1.JPG").arg(i + 1) + PlanSeparator() + names.at(i);
    // After the rename lines come a blank line and the certifying block. The block holds the
    // heading, the unit line, the file count and total size, then the lettered, missing and
    // reverse lists, each under its label and followed by a blank line.
    expected << ""
             << "ЭЛЕКТРОННЫЙ ЛИСТ-ЗАВЕРИТЕЛЬ ДЕЛА"
             << "Фонд № 12 Опись № 3 Дело № 45"
             << ""
             << "В электронной копии дела файлов: 10 объёмом 25000000 байт"
             << "В том числе:"
             << "- литерные номера листов: "
             << "3а, 3б"
             << ""
             << "- пропущенные номера листов: "
             << "5"
             << ""
             << "- оборотные номера листов: "
             << "7"
             << ""
             << QStringLiteral("Дата оцифровки: ") + CertifyingDateText(QDate::currentDate());
    QCOMPARE(result.plan.viewLines(), expected);
    // The expected names carry four-digit sheet numbers. Checking SheetNumberWidth here makes a
    // change of width fail on this line, not as a name mismatch above.
    QCOMPARE(SheetNumberWidth, 4);
}

void TestPlan::sheetParts_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("lzok");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("reverse");
    QTest::addColumn<QString>("parts");
    QTest::addColumn<bool>("block");

    // Starting at sheet 0, the first scan is the single page 0_1, followed by the spreads 0~1 and
    // 1~2. Starting at sheet 1 (next row), the first scan is already the spread 0~1.
    QTest::newRow("spreads from sheet 0") << 3 << 0 << "0" << false << "" << "" << "0_1 0~1_3 1~2_3" << false;
    QTest::newRow("spreads from sheet 1") << 2 << 0 << "1" << false << "" << "" << "0~1_3 1~2_3" << false;
    // With sheet 0 in the reverse list and numbering from 1, the opening spread 0~1 becomes the
    // single page 1_1.
    QTest::newRow("first sheet's left in reverse list") << 2 << 0 << "1" << false << "" << "0" << "1_1 1~2_3"
                                                        << false;
    // Missing sheets 3-6 are skipped, so the spread after sheet 2 joins it directly to 7, as
    // 2~7_3.
    QTest::newRow("gap joins its neighbours") << 4 << 0 << "0" << false << "3-6" << "" << "0_1 0~1_3 1~2_3 2~7_3"
                                              << false;
    // Sheet 8 is in the reverse list. The spreads stop at 7~8, the next scan is 8_2, and 9_1 opens
    // a new run continued by 9~10.
    QTest::newRow("reverse side in spreads") << 5 << 0 << "7" << false << "" << "8"
                                             << "6~7_3 7~8_3 8_2 9_1 9~10_3" << false;
    // With kind 1, each sheet is a front `_1`. Sheets in the reverse list 1-3 get an extra `_2`
    // scan, and with lzok the last of the eight scans is лз_1.
    QTest::newRow("fronts with reverse sides") << 8 << 1 << "0" << true << "" << "1-3"
                                               << "0_1 1_1 1_2 2_1 2_2 3_1 3_2 лз_1" << true;
    QTest::newRow("fronts from sheet 1") << 5 << 1 << "1" << true << "" << "2" << "1_1 2_1 2_2 3_1 лз_1" << true;
    // With kind 2, every scan is a reverse `_2`, including лз_2. No certifying block is expected
    // in this row.
    QTest::newRow("reverse sides only") << 3 << 2 << "0" << true << "" << "0-9" << "0_2 1_2 лз_2" << false;
    // With spreads, the certifying sheet closes the last spread as 1~лз_3.
    QTest::newRow("certifying sheet in a spread") << 3 << 0 << "0" << true << "" << "" << "0_1 0~1_3 1~лз_3"
                                                  << true;
    // A single scan with lzok is the certifying sheet alone.
    QTest::newRow("lone certifying-sheet scan") << 1 << 0 << "0" << true << "" << "" << "лз_1" << true;
    // With лз in the reverse list, the second scan is still the spread 0~лз_3, and no block is
    // expected.
    QTest::newRow("reverse side without a file") << 2 << 0 << "0" << true << "" << "лз" << "0_1 0~лз_3" << false;
    // Without lzok, the last scan is an ordinary sheet and no certifying block is written.
    QTest::newRow("lzok unchecked") << 2 << 1 << "0" << false << "" << "" << "0_1 1_1" << false;
}

void TestPlan::sheetParts()
{
    QFETCH(int, files);
    QFETCH(int, kind);
    QFETCH(QString, list);
    QFETCH(bool, lzok);
    QFETCH(QString, missing);
    QFETCH(QString, reverse);
    QFETCH(QString, parts);
    QFETCH(bool, block);

    WorkingFolder work;
    work.addScans(files);
    JobFields f;
    // These fields produce the stem `Д_1___` that namesOf strips from each new name.
    f.isPrefix = false;
    f.fond = QStringLiteral("1");
    f.vidnum = kind;
    f.list = list;
    f.lzok = lzok;
    // Each sheet list is one line of text, with ranges such as 3-6 written as an operator would
    // type them.
    f.passlist = QStringList{missing};
    f.oborotlist = QStringList{reverse};
    const PrepareResult result = Prepare(f);
    QCOMPARE(result.kind, PrepareResult::Done);
    const QStringList lines = result.plan.viewLines();
    QCOMPARE(namesOf(lines, QStringLiteral("Д_1___"), QStringLiteral(".JPG")), parts);
    // Whether the block is present is checked through its heading line.
    QCOMPARE(lines.contains(QStringLiteral("ЭЛЕКТРОННЫЙ ЛИСТ-ЗАВЕРИТЕЛЬ ДЕЛА")), block);
}

void TestPlan::refusals_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("lettered");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");

    // A spaced range is refused, with a message that names an empty number.
    QTest::newRow("bad range") << "3 - 5" << "" << 3 << 0 << int(PrepareResult::Error) << "\"\" is an invalid integer";
    QTest::newRow("first label lettered") << "0" << "0" << 3 << 0 << int(PrepareResult::Error)
                                          << "\"0а\" is an invalid integer";
    QTest::newRow("no label at all") << "0-5000" << "" << 3 << 0 << int(PrepareResult::Error)
                                     << "\"\" is an invalid integer";
    // Unlike the previous row, some label is left, but fewer than there are scans, so a different
    // error is given.
    QTest::newRow("more files than labels") << "1-5000" << "" << 3 << 0 << int(PrepareResult::Error)
                                            << "Файлов в папке больше, чем номеров листов";
    // A vidnum of -1 stands for no numbering kind chosen.
    QTest::newRow("no numbering kind") << "" << "" << 3 << -1 << int(PrepareResult::Error) << "Не выбран вид нумерации";
    // With no files the outcome is a Notice, not an Error.
    QTest::newRow("no files") << "" << "" << 0 << 0 << int(PrepareResult::Notice)
                              << "Отсутствуют исходные файлы для переименования.";
}

void TestPlan::refusals()
{
    QFETCH(QString, missing);
    QFETCH(QString, lettered);
    QFETCH(int, files);
    QFETCH(int, kind);
    QFETCH(int, result);
    QFETCH(QString, message);

    WorkingFolder work;
    work.addScans(files);
    JobFields f;
    f.lzok = false;
    f.vidnum = kind;
    f.passlist = QStringList{missing};
    f.literalist = QStringList{lettered};
    const PrepareResult r = Prepare(f);
    QCOMPARE(int(r.kind), result);
    // startsWith lets the message carry detail after the expected text. The full message is
    // printed if the check fails.
    QVERIFY2(r.message.startsWith(message), qPrintable(r.message));
    // Every refusal leaves the plan with no view lines.
    QVERIFY(r.plan.viewLines().isEmpty());
}

void TestPlan::listing()
{
    WorkingFolder work;
    work.addScans(2);
    // Beside the two scans go a lower-case .jpg scan, a text file, a directory with a .JPG name,
    // one scan in BACK and one in the working folder itself. Each row below shows which of them
    // are listed.
    WorkingFolder::addFile(QStringLiteral("FRONT/IMG_10.jpg"));
    WorkingFolder::addFile(QStringLiteral("FRONT/notes.txt"));
    QDir().mkpath(QStringLiteral("FRONT/SUB.JPG"));
    work.addScans(1, 100, QStringLiteral("BACK"));
    WorkingFolder::addFile(QStringLiteral("HERE.JPG"));

    JobFields f;
    f.lzok = false;
    // isRezhim with rezhim 2 adds the `_чб` suffix seen in the expected names. ext `jpg` gives the
    // new names their extension, and it matches both IMG_10.jpg and the .JPG scans.
    f.isRezhim = true;
    f.rezhim = 2;
    f.ext = QStringLiteral("jpg");
    // With every stem part off, a new name is the sheet part with its suffix and nothing else.
    f.isPrefix = f.isViddoc = f.isFond = f.isOpic = f.isDelo = false;
    PrepareResult r = Prepare(f);
    QCOMPARE(r.kind, PrepareResult::Done);
    const QString s = sep();
    // With the default front, only FRONT is read. IMG_10.jpg sorts after IMG_2 by value, while
    // notes.txt and the SUB.JPG directory are not listed.
    QCOMPARE(r.plan.viewLines(), (QStringList{"FRONT" + s + "IMG_1.JPG <=> 0_1_чб.jpg", "FRONT" + s + "IMG_2.JPG <=> 0~1_3_чб.jpg",
                                        "FRONT" + s + "IMG_10.jpg <=> 1~2_3_чб.jpg"}));

    // Folders are read in the given order, BACK first, giving 1 + 3 = 4 lines that start with
    // BACK's scan.
    f.front = QStringLiteral("BACK;FRONT");
    f.isRezhim = false;
    r = Prepare(f);
    QCOMPARE(r.kind, PrepareResult::Done);
    QCOMPARE(r.plan.viewLineCount(), 4);
    QVERIFY(r.plan.viewLines().at(0).startsWith("BACK" + s + "IMG_1.JPG <=> "));

    // An empty front reads the working folder itself. HERE.JPG is the only scan there; FRONT and
    // BACK are directories and are not listed.
    f.front = QString();
    r = Prepare(f);
    QCOMPARE(r.kind, PrepareResult::Done);
    QCOMPARE(r.plan.viewLines(), QStringList{"HERE.JPG <=> 0_1.jpg"});

    // A folder that does not exist gives a Notice, not a plan.
    f.front = QStringLiteral("MISSING");
    QCOMPARE(Prepare(f).kind, PrepareResult::Notice);

    // One folder named twice, or under two spellings, is listed once.
    for (const QString& front : {QStringLiteral("FRONT;FRONT"), QStringLiteral("FRONT;./FRONT;FRONT/")}) {
        f.front = front;
        r = Prepare(f);
        QCOMPARE(r.kind, PrepareResult::Done);
        // Three lines: FRONT's two scans and IMG_10.jpg, each listed once.
        QCOMPARE(r.plan.viewLineCount(), 3);
    }
}

void TestPlan::refusedFieldsAndStems_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("stemOfDeloAlone");
    QTest::addColumn<QString>("message");

    const QString badField = QStringLiteral("Поле «%1» содержит перевод строки или другой управляющий символ: «%2»");
    QTest::newRow("paragraph separator in delo (from foliant.ini)")
        << "delo" << QStringLiteral("4") + QChar(0x2029) + QStringLiteral("5")
        << false << badField.arg(QStringLiteral("Дело"), QStringLiteral("4\\u20295"));
    QTest::newRow("spreadsheet cell pasted into passlist")
        << "passlist" << "45\n" << false << badField.arg(QStringLiteral("Пропущенные номера листов"), QStringLiteral("45\\x0A"));
    QTest::newRow("tab in prefix") << "prefix" << "А\tБ" << false << badField.arg(QStringLiteral("Префикс"), QStringLiteral("А\\x09Б"));
    QTest::newRow("next line in front") << "front" << QStringLiteral("FRONT") + QChar(0x85) << false
                                        << badField.arg(QStringLiteral("Исходные файлы в папке"), QStringLiteral("FRONT\\x85"));
    QTest::newRow("line separator in ext") << "ext" << QStringLiteral("JPG") + QChar(0x2028) << false
                                           << badField.arg(QStringLiteral("Формат"), QStringLiteral("JPG\\u2028"));
    QTest::newRow("carriage return in oborotlist") << "oborotlist" << "7\r" << false
                                                   << badField.arg(QStringLiteral("Оборотные номера листов"), QStringLiteral("7\\x0D"));
    // These rows switch the other stem parts off, so the stem is exactly delo. Then `.` and `..`
    // would name the current or parent folder.
    QTest::newRow("stem ..") << "delo" << ".." << true << "Имя дела «..» не может быть именем папки";
    QTest::newRow("stem .") << "delo" << "." << true << "Имя дела «.» не может быть именем папки";
    // With the other parts kept, the message quotes the whole stem `_Д___4/5`; the slash or
    // backslash is what makes it a path.
    QTest::newRow("stem with a slash") << "delo" << "4/5" << false << "Имя дела «_Д___4/5» не может быть именем папки";
    QTest::newRow("stem with a backslash") << "delo" << "4\\5" << false << "Имя дела «_Д___4\\5» не может быть именем папки";
    QTest::newRow("absolute stem") << "delo" << "/tmp/x" << true << "Имя дела «/tmp/x» не может быть именем папки";
}

void TestPlan::refusedFieldsAndStems()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, stemOfDeloAlone);
    QFETCH(QString, message);

    WorkingFolder work;
    work.addScans(6);
    JobFields f;
    // The other stem parts are cleared only for rows that test delo alone as the stem.
    if (stemOfDeloAlone)
        f.isPrefix = f.isViddoc = f.isFond = f.isOpic = false;
    if (field == "delo")
        f.delo = value;
    else if (field == "prefix")
        f.prefix = value;
    else if (field == "front")
        f.front = value;
    else if (field == "ext")
        f.ext = value;
    else if (field == "passlist")
        f.passlist = QStringList{value};
    else if (field == "oborotlist")
        f.oborotlist = QStringList{value};
    const PrepareResult r = Prepare(f);
    QCOMPARE(r.kind, PrepareResult::Error);
    QVERIFY2(r.message.startsWith(message), qPrintable(r.message));
    // A refused field or stem leaves the plan empty.
    QVERIFY(r.plan.isEmpty());
}

void TestPlan::refusedSourceFiles_data()
{
    QTest::addColumn<QByteArray>("name"); // as bytes: not every name is text
    QTest::addColumn<QString>("kind");    // file, fifo, socket, broken link, epoch (a file of time 0)
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("scans"); // the scans beside it: from a few hundred, listed on several threads

#ifndef Q_OS_UNIX
    // QSKIP in a `_data` function skips the whole test. The rows exist only on Unix.
    QSKIP("Windows refuses such names and entries by itself");
#endif
    // Each expected message begins with the entry's path under FRONT, written with the native
    // separator.
    const QString front = QStringLiteral("Файл «FRONT") + QDir::separator();
#ifdef Q_OS_UNIX // names that Windows refuses by itself
    // The newline in the name is escaped as `\x0A` in the message, the same way as for fields.
    QTest::newRow("line break in the name") << QByteArray("IMG_2\nx.JPG") << "file"
                                            << front + "IMG_2\\x0Ax.JPG» в папке исходных файлов содержит" << 3;
    // A name that contains the plan separator would put two separators on its view line.
    QTest::newRow("plan separator in the name") << QByteArray("IMG_2 <=> x.JPG") << "file"
                                                << front + "IMG_2 <=> x.JPG» в папке исходных файлов содержит" << 3;
    // A byte that is not valid UTF-8 is shown as `\xE0`, and the message reports a wrong encoding
    // rather than a control character.
    QTest::newRow("cp1251 name") << QByteArray("IMG_2\xe0.JPG") << "file"
                                 << front + "IMG_2\\xE0.JPG» в папке исходных файлов назван не в кодировке" << 3;
    QTest::newRow("FIFO named like a scan") << QByteArray("IMG_9.JPG") << "fifo"
                                            << front + "IMG_9.JPG» в папке исходных файлов не является обычным файлом" << 3;
    QTest::newRow("socket named like a scan") << QByteArray("IMG_9.JPG") << "socket"
                                              << front + "IMG_9.JPG» в папке исходных файлов не является обычным файлом" << 3;
    QTest::newRow("broken link named like a scan") << QByteArray("IMG_9.JPG") << "broken link"
                                                   << front + "IMG_9.JPG» в папке исходных файлов не читается" << 3;
    // A modification time of 0 ms since the epoch is refused.
    QTest::newRow("a scan of 1 January 1970") << QByteArray("IMG_9.JPG") << "epoch"
                                              << front + "IMG_9.JPG» в папке исходных файлов помечен временем изменения" << 3;
    // The same refusals among 400 scans. As the column comment says, folders of a few hundred are
    // listed on several threads, so each kind of refusal is checked on that path too.
    QTest::newRow("FIFO among 400 scans") << QByteArray("IMG_999.JPG") << "fifo"
                                          << front + "IMG_999.JPG» в папке исходных файлов не является обычным файлом" << 400;
    QTest::newRow("broken link among 400 scans") << QByteArray("IMG_999.JPG") << "broken link"
                                                 << front + "IMG_999.JPG» в папке исходных файлов не читается" << 400;
    QTest::newRow("a scan of 1970 among 400 scans") << QByteArray("IMG_999.JPG") << "epoch"
                                                    << front + "IMG_999.JPG» в папке исходных файлов помечен временем изменения" << 400;
#endif
}

void TestPlan::refusedSourceFiles()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(int, scans);

    WorkingFolder work;
    work.addScans(scans);
    const QByteArray path = "FRONT/" + name;
    // For `epoch`, the scan is created through Qt and its modification time is set to 0. Its name
    // is text, so Qt can name it.
    if (kind == "epoch") {
        QFile file(QString::fromUtf8(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), QFileDevice::FileModificationTime));
    } else if (kind == "file") {
        // Qt cannot name a file that is not text: write it through the system.
        FILE* raw = std::fopen(path.constData(), "wb");
        QVERIFY(raw);
        std::fclose(raw);
    }
#ifdef Q_OS_UNIX
    else if (kind == "fifo") {
        // Mode 0600 gives the owner read and write only.
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == "socket") {
        QVERIFY(MakeSocketFile(QFile::encodeName(QDir::currentPath()) + '/' + path));
    } else if (kind == "broken link") {
        // A link to a name that does not exist gives a broken link.
        QCOMPARE(::symlink("nowhere.JPG", path.constData()), 0);
    }
#endif
    JobFields f;
    // Default fields read FRONT, where the entry sits beside the scans.
    const PrepareResult r = Prepare(f);
#ifdef Q_OS_UNIX
    ::unlink(path.constData()); // the temporary folder cannot name every such entry itself
#endif
    QCOMPARE(r.kind, PrepareResult::Error);
    QVERIFY2(r.message.startsWith(message), qPrintable(r.message));
    QVERIFY(r.plan.isEmpty());
}

void TestPlan::certifyingSheetEdges()
{
    JobFields f;
    f.Opic = QStringLiteral("3");
    f.passlist = QStringList{QStringLiteral("   "), QStringLiteral("9")};
    f.oborotlist = QStringList{};
    const QDate date(2024, 3, 5);
    // CertifyingSheetLines is called directly with 1 file of 7 bytes, empty source text and a
    // fixed date. Only Opic is set, so the fond and delo labels are followed by nothing.
    QCOMPARE(CertifyingSheetLines(f, 1, 7, QString(), date), (QStringList{"", "ЭЛЕКТРОННЫЙ ЛИСТ-ЗАВЕРИТЕЛЬ ДЕЛА", "Фонд №  Опись № 3 Дело № ", "",
                                        "В электронной копии дела файлов: 1 объёмом 7 байт", "В том числе:",
                                        "- литерные номера листов: ", "", "- пропущенные номера листов: ", "", "",
                                        "- оборотные номера листов: ", "",
                                        "Дата оцифровки: " + CertifyingDateText(date)}));

    // A lettered sheet removed by the missing list is still listed among the lettered ones.
    WorkingFolder work;
    work.addScans(3);
    f = JobFields();
    f.list = QStringLiteral("1");
    // The lettered list `4 4` yields 4а and 4б, and the missing list then removes 4б.
    f.literalist = QStringList{QStringLiteral("4 4")};
    f.passlist = QStringList{QStringLiteral("4б")};
    const PrepareResult r = Prepare(f);
    QCOMPARE(r.kind, PrepareResult::Done);
    QVERIFY(r.plan.certificate.contains(QStringLiteral("4а, 4б")));
    QVERIFY(r.plan.certificate.contains(QStringLiteral("4б")));
}

// A plan's sources as listed again: any change of the folder that the checks would see counts.
void TestPlan::sourcesUnchanged()
{
    // 1 when the plan of three scans still holds after `change`, 0 when not, -1 when the change
    // itself failed.
    const auto holdsAfter = [](const std::function<bool()>& change, bool leaveOut = false) {
        WorkingFolder work;
        // With leaveOut a fourth scan is made, and the plan lists it as left out.
        work.addScans(leaveOut ? 4 : 3);
        JobFields f;
        f.ext = QStringLiteral("JPG");
        if (leaveOut) // the operator's order numbers three and leaves the fourth out
            f.leftout = QStringList{QStringLiteral("IMG_4.JPG")};
        const Plan plan = Prepare(f).plan;
        // The plan is checked before the change: it needs three entries and the expected number of
        // left-out scans. Otherwise the result is -1, so a broken setup cannot pass as 0 or 1.
        if (plan.entries.size() != 3 || plan.leftOut.size() != (leaveOut ? 1 : 0) || !change())
            return -1;
        // The check is given the same front and ext that the plan was prepared with.
        return SourcesUnchanged(plan, f.front, f.ext) ? 1 : 0;
    };
    QCOMPARE(holdsAfter([] { return true; }), 1);
    // Only the size of IMG_2 changes.
    QCOMPARE(holdsAfter([] { return QFile(QStringLiteral("FRONT/IMG_2.JPG")).resize(50); }), 0);
    // A new scan that matches the extension appears beside the three.
    QCOMPARE(holdsAfter([] { return QFile(QStringLiteral("FRONT/IMG_2.JPG")).copy(QStringLiteral("FRONT/IMG_4.JPG")); }), 0);
    QCOMPARE(holdsAfter([] { return QFile::remove(QStringLiteral("FRONT/IMG_3.JPG")); }), 0);
    // The modification time of IMG_1 moves back an hour while its name and size stay the same.
    QCOMPARE(holdsAfter([] {
        QFile file(QStringLiteral("FRONT/IMG_1.JPG"));
        return file.open(QIODevice::ReadWrite)
            && file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime);
    }), 0);
    // A scan left out of the plan is still listed, and still counts when it goes.
    QCOMPARE(holdsAfter([] { return true; }, true), 1);
    // Resizing the left-out scan leaves the result at 1, unlike resizing IMG_2 above.
    QCOMPARE(holdsAfter([] { return QFile(QStringLiteral("FRONT/IMG_4.JPG")).resize(50); }, true), 1);
    QCOMPARE(holdsAfter([] { return QFile::remove(QStringLiteral("FRONT/IMG_4.JPG")); }, true), 0);
}

// QTEST_GUILESS_MAIN runs the slots without a GUI application. The .moc include supplies the
// Q_OBJECT code for the class declared in this .cpp.
QTEST_GUILESS_MAIN(TestPlan)
#include "tst_plan.moc"
