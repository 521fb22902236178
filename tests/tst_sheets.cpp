// Sheet-number lists and naming rules.

#include "sheets/jobfields.h"
#include "sheets/sheetlists.h"
#include "sheets/sheetnames.h"

#include <QtTest>

// "·" in the tables stands for one space, so that spaces can be seen.
static QString spaces(QString text)
{
    // Both the input and the expected column of a row go through this, so the tables are written
    // with dots yet compared with real spaces; the error and Addlists tables use real spaces and
    // skip it.
    return text.replace(QStringLiteral("·"), QStringLiteral(" "));
}

// QtTest runs each _data slot to fill a table, then runs its test slot once per row, which reads
// the columns with QFETCH; the moc file included at the end supplies the slot metadata.
class TestSheets : public QObject {
    Q_OBJECT
private slots:
    void convertpasslist_data();
    void convertpasslist();
    void convertpasslistErrors_data();
    void convertpasslistErrors();
    void addlists_data();
    void addlists();
    void addlistsAtTopOfRange();
    void addlistsRefusesTooManyLettered();
    void letterSuffix_data();
    void letterSuffix();
    void formatSheetList_data();
    void formatSheetList();
    void nameStem_data();
    void nameStem();
    void sheetLabel_data();
    void sheetLabel();
    void spreadName_data();
    void spreadName();
};

void TestSheets::convertpasslist_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normal");
    // The normal form puts one space before and after every number: "4 4 4 7-9" becomes " 4 4 4 7
    // 8 9 ", with duplicates kept and the range spelled out in order.
    QTest::newRow("duplicates and a range") << "4·4·4·7-9" << "·4·4·4·7·8·9·";
    QTest::newRow("plain numbers") << "2·17·21-23·64" << "·2·17·21·22·23·64·";
    QTest::newRow("comma and space") << "1,·3,5" << "·1·3·5·";
    QTest::newRow("commas run before space") << "1,,·2" << "·1·2·";
    // A comma followed by a space makes one gap, but two bare commas make two, so "1,,2" leaves an
    // empty item between 1 and 2.
    QTest::newRow("commas without space") << "1,,2" << "·1··2·";
    QTest::newRow("lettered kept as typed") << "7б·3-6" << "·7б·3·4·5·6·";
    QTest::newRow("leading zeros kept") << "007" << "·007·";
    // Single numbers keep their text, but range bounds are read as integers, so "007-009" gives 7
    // 8 9.
    QTest::newRow("range bounds lose zeros") << "007-009" << "·7·8·9·";
    QTest::newRow("one-number range") << "5-5" << "·5·";
    // A range whose upper bound is below the lower yields nothing, which leaves only the leading
    // space.
    QTest::newRow("reversed range") << "9-7" << "·";
    QTest::newRow("negative upper bound") << "5--7" << "·";
    // Empty input still gets its opening and closing space, so the empty normal form is two
    // spaces, which is what the Addlists tests pass.
    QTest::newRow("empty") << "" << "··";
    QTest::newRow("extra separators") << "·4··5·" << "··4··5··";
    QTest::newRow("tab stays inside") << "4\t5·6" << "·4\t5·6·";
    // An empty expected form makes the test count numbers instead: 1-5001 passes only if it yields
    // SheetSpan + 1 numbers, the most one range may hold.
    QTest::newRow("longest allowed range") << "1-5001" << QString();
    // Twenty such ranges give 20 × 5001 = 100020 numbers, exactly the total that the error table
    // names as the limit.
    QTest::newRow("twenty longest ranges together") << QStringLiteral("1-5001·").repeated(20) << QString();
}

void TestSheets::convertpasslist()
{
    QFETCH(QString, typed);
    QFETCH(QString, normal);
    const QString result = Convertpasslist(spaces(typed));
    // Empty parts left by the surrounding spaces are skipped, and each dash in the row stands for
    // one full-length range.
    if (normal.isEmpty()) { // long ranges: count their numbers
        QCOMPARE(result.split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), (SheetSpan + 1) * typed.count(QLatin1Char('-')));
        return;
    }
    QCOMPARE(result, spaces(normal));
}

void TestSheets::convertpasslistErrors_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // Splitting on blanks leaves a lone dash whose empty sides are reported as an empty integer.
    QTest::newRow("blanks around dash") << "3 - 5" << "\"\" is an invalid integer";
    QTest::newRow("dangling dash") << "7-" << "\"\" is an invalid integer";
    QTest::newRow("leading dash") << "-5" << "\"\" is an invalid integer";
    // Only the first dash splits, so the upper bound of "3-5-7" is the unreadable "5-7".
    QTest::newRow("chain") << "3-5-7" << "\"5-7\" is an invalid integer";
    QTest::newRow("lettered bound") << "4а-6" << "\"4а\" is an invalid integer";
    QTest::newRow("lower bound first") << "x-y" << "\"x\" is an invalid integer";
    // 2147483648 is one past the largest 32-bit int, so it cannot be read as a bound.
    QTest::newRow("beyond 32 bits") << "1-2147483648" << "\"2147483648\" is an invalid integer";
    QTest::newRow("range too long")
        << "1-2000000000"
        << "Диапазон «1-2000000000» слишком длинный: в нём 2000000000 номеров, а нумерация дела "
           "охватывает не больше 5001 листов. Проверьте список листов.";
    // Each range is short enough, their sum is not: 2,000 of them once took seconds and
    // gigabytes, and a megabyte of them (a pasted or hand-edited list) is answered at once.
    const QString tooMany = QStringLiteral("Список листов слишком длинный: его диапазоны вместе дают больше "
                                           "100020 номеров. Проверьте список листов.");
    // 20 × 5001 numbers reach the limit, and 7-7 adds one more, making 100021.
    QTest::newRow("one range past the sum") << QStringLiteral("1-5001 ").repeated(20) + QStringLiteral("7-7") << tooMany;
    QTest::newRow("2,000 long ranges") << QStringLiteral("1-5000 ").repeated(2000) << tooMany;
    QTest::newRow("a megabyte of long ranges") << QStringLiteral("1-5000 ").repeated(150000) << tooMany;
    // "1-1 " is four characters, so 250000 copies make a megabyte of text yielding 250000 numbers,
    // even though each range is legal on its own.
    QTest::newRow("a megabyte of one-number ranges") << QStringLiteral("1-1 ").repeated(250000) << tooMany;
}

void TestSheets::convertpasslistErrors()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    // The rows here use real spaces because typed is passed unchanged; any exception other than
    // SheetListError escapes the catch and fails the test.
    try {
        Convertpasslist(typed);
        QFAIL("no error");
    } catch (const SheetListError& e) {
        QCOMPARE(e.message(), message);
    }
}

void TestSheets::addlists_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("lettered");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("sequenceStart"); // the sequence up to where it is plain counting
    QTest::addColumn<QString>("sequenceEnd");
    // labels is the number of labels in the sequence, counted by its spaces because every label is
    // followed by one; letteredLabels is the expected lettered output.
    QTest::addColumn<int>("labels");
    QTest::addColumn<QString>("letteredLabels");

    // With first sheet 0 the span runs from 0 to 5000, which gives 5001 plain labels when nothing
    // is lettered or missing.
    QTest::newRow("defaults") << "0" << "" << "" << "0 1 2 " << "4999 5000 " << 5001 << "";
    // A number repeated n times in the lettered list gets n lettered labels after it: 4 three
    // times gives 4а 4б 4в, and 7, 8 and 9 get one each, so there are 5001 + 6 = 5007 labels.
    QTest::newRow("lettered with range") << "1" << "4 4 4 7-9" << ""
                                         << "1 2 3 4 4а 4б 4в 5 6 7 7а 8 8а 9 9а 10 " << "5001 " << 5007
                                         << "4а 4б 4в 7а 8а 9а ";
    // Missing 3-6 and 7б remove five labels and the lettered list adds four, so 5001 + 4 − 5 =
    // 5000; the lettered output still lists 7б, and 7в keeps its letter after the gap.
    QTest::newRow("missing range and lettered") << "0" << "0 7 7 7" << "3-6 7б"
                                                << "0 0а 1 2 7 7а 7в 8 9 " << "5000 " << 5000
                                                << "0а 7а 7б 7в ";
    QTest::newRow("missing base number keeps its letters") << "1" << "4 4" << "4" << "1 2 3 4а 4б 5 "
                                                           << "5001 " << 5002 << "4а 4б ";
    QTest::newRow("missing lettered keeps the next letters") << "1" << "4 4" << "4а" << "1 2 3 4 4б 5 "
                                                             << "5001 " << 5002 << "4а 4б ";
    // 5 lies below the span that starts at 10 and gets no label; 10 gets 10а, so there are 5002
    // labels.
    QTest::newRow("lettered outside the span ignored") << "10" << "5 5 10" << "" << "10 10а 11 "
                                                       << "5010 " << 5002 << "10а ";
    // Thirty-one repeats of 4 run past the 29 one-letter suffixes into аа and аб, giving 5001 + 31
    // labels; the empty letteredLabels leaves the lettered output unchecked.
    QTest::newRow("thirty-one lettered sheets")
        << "1" << QStringLiteral("4 ").repeated(31) << ""
        << "1 2 3 4 4а 4б 4в 4г 4д 4е 4ж 4з 4и 4к 4л 4м 4н 4о 4п 4р 4с 4т 4у 4ф 4х 4ц 4ч 4ш 4щ 4ы 4э 4ю 4я 4аа 4аб 5 "
        << "5001 " << 5032 << QString();
    // A first sheet that is unreadable or negative makes the span start at 0.
    QTest::newRow("unreadable first sheet") << "abc" << "" << "" << "0 1 " << "5000 " << 5001 << "";
    QTest::newRow("negative first sheet") << "-3" << "" << "" << "0 1 " << "5000 " << 5001 << "";
    // Lettered entries that are not bare digits, including one with leading zeros, add no labels.
    QTest::newRow("non-plain lettered ignored") << "0" << "4а 007 x" << "" << "0 1 2 3 4 5 " << "5000 "
                                                << 5001 << "";
    // A missing entry removes a label only once, and only when it matches a label in the span:
    // just 2 goes, which leaves 5000.
    QTest::newRow("missing words and repeats ignored") << "0" << "" << "x 2 2 9999" << "0 1 3 "
                                                       << "5000 " << 5000 << "";
    // Removing the whole span leaves an empty sequence with no leading space.
    QTest::newRow("everything missing") << "0" << "" << "0-5000" << "" << "" << 0 << "";
}

void TestSheets::addlists()
{
    QFETCH(QString, list);
    QFETCH(QString, lettered);
    QFETCH(QString, missing);
    QFETCH(QString, sequenceStart);
    QFETCH(QString, sequenceEnd);
    QFETCH(int, labels);
    QFETCH(QString, letteredLabels);

    // The lettered normal form is passed both as input and as the first output, as Prepare may.
    QString letteredForm = Convertpasslist(lettered);
    QString sequence;
    Addlists(Convertpasslist(missing), letteredForm, list, letteredForm, sequence);

    // On failure the message shows the first 200 characters of the sequence, which otherwise runs
    // to thousands of labels.
    QVERIFY2(sequence.startsWith(sequenceStart), qPrintable(sequence.left(200)));
    QVERIFY(sequence.endsWith(sequenceEnd));
    QVERIFY(!sequence.startsWith(QLatin1Char(' ')));
    QCOMPARE(sequence.count(QLatin1Char(' ')), labels);
    // The lettered output is checked when a value is expected, or when nothing was lettered and
    // the expected value is therefore empty; the thirty-one row skips the check.
    if (!letteredLabels.isEmpty() || lettered.isEmpty())
        QCOMPARE(letteredForm, letteredLabels);
}

void TestSheets::addlistsAtTopOfRange()
{
    QString lettered;
    QString sequence;
    // Two spaces are the empty normal form for both lists. Starting at 2147478647, adding 5000
    // gives 2147483647, so the full 5001 labels end exactly at the largest int.
    Addlists(QStringLiteral("  "), QStringLiteral("  "), QStringLiteral("2147478647"), lettered, sequence);
    QVERIFY(sequence.startsWith(QStringLiteral("2147478647 2147478648 ")));
    QVERIFY(sequence.endsWith(QStringLiteral(" 2147483647 ")));
    QCOMPARE(sequence.count(QLatin1Char(' ')), 5001);

    // From 2147483000 only 647 steps remain before the largest int, so the span stops there with
    // 648 labels instead of overflowing; the count also shows that the earlier sequence was
    // replaced, not appended to.
    Addlists(QStringLiteral("  "), QStringLiteral("  "), QStringLiteral("2147483000"), lettered, sequence);
    QVERIFY(sequence.endsWith(QStringLiteral(" 2147483646 2147483647 ")));
    QCOMPARE(sequence.count(QLatin1Char(' ')), 648);
}

void TestSheets::addlistsRefusesTooManyLettered()
{
    QString lettered;
    QString sequence;
    // 870 repeats use every suffix that LetterSuffix can give, the last being яя.
    Addlists(QStringLiteral("  "), Convertpasslist(QStringLiteral("4 ").repeated(870)), QStringLiteral("1"),
             lettered, sequence);
    QVERIFY(lettered.endsWith(QStringLiteral(" 4яя ")));
    QVERIFY(sequence.contains(QStringLiteral(" 4яя 5 ")));

    try {
        // One more lettered sheet of the same number has no suffix left, and the error message
        // names the count.
        Addlists(QStringLiteral("  "), Convertpasslist(QStringLiteral("4 ").repeated(871)), QStringLiteral("1"),
                 lettered, sequence);
        QFAIL("871 lettered sheets of one number were accepted");
    } catch (const SheetListError& e) {
        QVERIFY(e.message().contains(QStringLiteral("871")));
    }
}

void TestSheets::letterSuffix_data()
{
    // k is zero-based: 0 to 28 are the 29 single letters, and from 29 on two letters follow, with
    // the second letter running fastest.
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("first") << 0 << "а";
    QTest::newRow("29th") << 28 << "я";
    QTest::newRow("30th") << 29 << "аа";
    QTest::newRow("31st") << 30 << "аб";
    // 57 = 29 + 28 is the last suffix whose first letter is а; 58 starts б.
    QTest::newRow("58th") << 57 << "ая";
    QTest::newRow("59th") << 58 << "ба";
    // There are 29 + 29 × 29 = 870 suffixes in all, so 869 is the last.
    QTest::newRow("last") << 869 << "яя";
}

void TestSheets::letterSuffix()
{
    QFETCH(int, k);
    QFETCH(QString, suffix);
    QCOMPARE(LetterSuffix(k), suffix);
}

void TestSheets::formatSheetList_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    // Items are joined with a comma and a space; a range or a tab stays inside its item, and runs
    // of commas or spaces count as one separator.
    QTest::newRow("lettered labels") << "4а·4б·4в·7а·" << "4а,·4б,·4в,·7а";
    QTest::newRow("range stays one item") << "3-6·7б" << "3-6,·7б";
    QTest::newRow("commas") << "1,2,·3" << "1,·2,·3";
    QTest::newRow("double space") << "2··17·21-30" << "2,·17,·21-30";
    QTest::newRow("double comma") << "1,,2" << "1,·2";
    QTest::newRow("single") << "5" << "5";
    // Input made of nothing but separators gives an empty string.
    QTest::newRow("spaces only") << "···" << "";
    QTest::newRow("tab inside item") << "4\t5·6" << "4\t5,·6";
}

void TestSheets::formatSheetList()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(FormatSheetList(spaces(input)), spaces(output));
}

void TestSheets::nameStem_data()
{
    QTest::addColumn<QString>("boxes"); // P V F O D: 1 checked, 0 not
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("fond");
    QTest::addColumn<QString>("stem");
    // Checked parts are joined with underscores in the order prefix, Д, fond, Opic, delo; the
    // second box adds Д even though no field for it is set in this test.
    QTest::newRow("all five") << "11111" << "АБВ" << "12" << "АБВ_Д_12_3_45";
    QTest::newRow("all but prefix") << "01111" << "АБВ" << "12" << "Д_12_3_45";
    QTest::newRow("fond and delo") << "00101" << "АБВ" << "12" << "12_45";
    QTest::newRow("only delo") << "00001" << "АБВ" << "12" << "45";
    QTest::newRow("none") << "00000" << "АБВ" << "12" << "";
    // A checked but empty field still takes its place, which leaves two underscores together.
    QTest::newRow("fond empty") << "11111" << "АБВ" << "" << "АБВ_Д__3_45";
    QTest::newRow("prefix empty") << "11111" << "" << "12" << "_Д_12_3_45";
    // Trailing blanks of the prefix are not trimmed.
    QTest::newRow("blanks kept") << "11111" << "АБВ " << "12" << "АБВ _Д_12_3_45";
}

void TestSheets::nameStem()
{
    QFETCH(QString, boxes);
    QFETCH(QString, prefix);
    QFETCH(QString, fond);
    QFETCH(QString, stem);
    // Only these fields are set, and Opic and delo stay 3 and 45 in every row.
    JobFields f;
    f.prefix = prefix;
    f.fond = fond;
    f.Opic = QStringLiteral("3");
    f.delo = QStringLiteral("45");
    f.isPrefix = boxes.at(0) == QLatin1Char('1');
    f.isViddoc = boxes.at(1) == QLatin1Char('1');
    f.isFond = boxes.at(2) == QLatin1Char('1');
    f.isOpic = boxes.at(3) == QLatin1Char('1');
    f.isDelo = boxes.at(4) == QLatin1Char('1');
    QCOMPARE(BuildNameStem(f), stem);
}

void TestSheets::sheetLabel_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("width0");
    QTest::addColumn<QString>("width4");
    // The argument is a label followed by a space; only the text before the first space is used,
    // and without a space the result is empty.
    QTest::newRow("7") << "7 " << "7" << "0007";
    QTest::newRow("11") << "11 " << "11" << "0011";
    QTest::newRow("1111") << "1111 " << "1111" << "1111";
    QTest::newRow("longer than width") << "12345 " << "12345" << "12345";
    QTest::newRow("0") << "0 " << "0" << "0000";
    // The width pads the leading digits with zeros and keeps any letters after them, so 4а becomes
    // 0004а; a label with no leading digits, or one already wider than the width, is left as it
    // is.
    QTest::newRow("lettered") << "4а " << "4а" << "0004а";
    QTest::newRow("two letters") << "4аб " << "4аб" << "0004аб";
    QTest::newRow("certifying sheet") << "лз " << "лз" << "лз";
    QTest::newRow("empty") << " " << "" << "";
    QTest::newRow("without the space") << "7" << "" << "";
    QTest::newRow("only the first label") << "8 9 " << "8" << "0008";
}

void TestSheets::sheetLabel()
{
    QFETCH(QString, argument);
    QFETCH(QString, width0);
    QFETCH(QString, width4);
    // SheetNumberWidth is a global read by FormatSheetLabel; it is reset to 0 at the end so that
    // later tests start from the default.
    SheetNumberWidth = 0;
    QCOMPARE(FormatSheetLabel(argument), width0);
    SheetNumberWidth = 4;
    QCOMPARE(FormatSheetLabel(argument), width4);
    SheetNumberWidth = 0;
}

void TestSheets::spreadName_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("width0");
    QTest::addColumn<QString>("width4");
    // form picks the pattern of the spread name built from the two page labels: 0 joins them with
    // ~ and adds _3, 1 gives each label a page number, 2 writes об before the dash, and -1 gives
    // an empty name.
    QTest::newRow("8~9_3") << 0 << "8~9_3" << "0008~0009_3";
    QTest::newRow("8_2_9_1") << 1 << "8_2_9_1" << "0008_2_0009_1";
    QTest::newRow("8об-9") << 2 << "8об-9" << "0008об-0009";
    QTest::newRow("none selected") << -1 << "" << "";
}

void TestSheets::spreadName()
{
    QFETCH(int, form);
    QFETCH(QString, width0);
    QFETCH(QString, width4);
    // The labels are formatted under the width in force, so the padding reaches the spread name
    // through them.
    SheetNumberWidth = 0;
    QCOMPARE(BuildSpreadName(FormatSheetLabel(QStringLiteral("8 ")), FormatSheetLabel(QStringLiteral("9 ")), form),
             width0);
    SheetNumberWidth = 4;
    QCOMPARE(BuildSpreadName(FormatSheetLabel(QStringLiteral("8 ")), FormatSheetLabel(QStringLiteral("9 ")), form),
             width4);
    // An empty left label leaves just the tilde before the right one.
    QCOMPARE(BuildSpreadName(QString(), FormatSheetLabel(QStringLiteral("0 ")), 0), QStringLiteral("~0000_3"));
    SheetNumberWidth = 0;
}

QTEST_GUILESS_MAIN(TestSheets)
#include "tst_sheets.moc"
