// The table of units: every format and encoding gives the same units; a wrong table is refused
// as a whole, a wrong row alone, each named by its row and column.

#include "queue/unittable.h"
#include "sheets/jobfields.h"
#include "sheets/sheetnames.h"
#include "tablefixture.h"

#include <QtTest>

namespace {

// An inventory as people make it: a title above the header, column numbers under it, header
// names in other letter cases with a trailing dot, a section heading, lists with commas and a
// text with the delimiter in it.
const TableRows inventory{
    {QStringLiteral("Опись № 3 дел постоянного хранения за 1950 год")},
    {},
    {QStringLiteral("№ п/п"), QStringLiteral("ФОНД."), QStringLiteral("Опись "), QStringLiteral("Дело"),
     QStringLiteral("Заголовок"), QStringLiteral("Лист"), QStringLiteral("По"), QStringLiteral("Пропущенные"),
     QStringLiteral("Литерные."), QStringLiteral("Оборотные")},
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
    {"1", "12", "3", "45", QStringLiteral("Переписка; отчёты  «о работе»"), "1", "6", "5", "3 3", "7"},
    {"", QStringLiteral("Раздел 2. Личный состав")},
    {"2", "12", "3", "46", QStringLiteral("Приказы, распоряжения"), "1", "4", "", "", "2, 4-5"},
    {"3", "12", "3", "47", QStringLiteral("Отчёт"), "0", "3", "", "", ""},
};

// Joins nine JobFields members in a fixed order with " / ", each list joined by '|', so one string
// compares a whole unit; an empty field leaves a gap, as in row 8's "12 / 3 / 47 / 0 / 3 /  /  /
// / FRONT/47".
QString fieldsText(const JobFields& f)
{
    return QStringList{f.fond, f.Opic, f.delo, f.list, f.lastlist, f.passlist.join('|'), f.literalist.join('|'),
                       f.oborotlist.join('|'), f.front}
        .join(QStringLiteral(" / "));
}

// Parses the bytes into cells and the cells into a UnitTable; a failure at either step sets
// headerRow to -1, which the tests read as a refused table, and the reason from the failing step
// is handed back through `error`.
UnitTable tableOf(const QByteArray& bytes, QString* error = nullptr)
{
    TableCells cells;
    UnitTable table;
    QString problem;
    // The || stops at a failed parse, so UnitTableOfCells never sees cells from bytes that did not
    // parse, and `problem` keeps the parser's reason.
    if (!ParseTableCells(bytes, &cells, &problem) || !UnitTableOfCells(cells, &table, &problem))
        table.headerRow = -1;
    if (error)
        *error = problem;
    return table;
}

} // namespace

// Each *_data slot fills the rows that QtTest feeds to the slot of the same name without the
// suffix.
class TestUnitTable : public QObject {
    Q_OBJECT
private slots:
    void everyFormatSameUnits_data();
    void everyFormatSameUnits();
    void archiveInventory();
    void wrongTable_data();
    void wrongTable();
    void wrongRow_data();
    void wrongRow();
};

void TestUnitTable::everyFormatSameUnits_data()
{
    QTest::addColumn<QString>("format");
    // Every name is handed to TableOf, which writes the same inventory in that format or encoding,
    // so each row must give the same units.
    for (const char* format : {"csv", "csv-bom", "csv-1251", "csv-comma", "csv-tab", "xlsx", "xlsx-inline", "ods"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

void TestUnitTable::everyFormatSameUnits()
{
    QFETCH(QString, format);
    QString error;
    const UnitTable table = tableOf(TableOf(inventory, format), &error);
    // Rows count from 1: title, empty row, header, so the header is row 3; the expected list below
    // starts at 5, so the row of column numbers 1–10 gives no unit.
    QVERIFY2(table.headerRow == 3, qPrintable(error));

    // Only prefix and lastlist are given: the prefix shows in each stem (АРХ_Д_…), and the table's
    // «По» column replaces the 99.
    JobFields base;
    base.prefix = QStringLiteral("АРХ");
    base.lastlist = QStringLiteral("99");
    QStringList seen;
    for (const UnitRow& row : table.rows) {
        // A heading row carries only its text; a unit row is shown by its title, its fields and
        // the stem built from them.
        if (row.kind == UnitRow::Heading)
            seen.append(QStringLiteral("%1: %2").arg(row.row).arg(row.heading));
        else
            seen.append(QStringLiteral("%1: %2 · %3 · %4").arg(row.row).arg(row.value(UnitColumn::Title),
                                                                       fieldsText(UnitFields(table, row, base)),
                                                                       BuildNameStem(UnitFields(table, row, base))));
    }
    // The title's double space and the lettered value "3 3" come through unchanged, a list of 0 is
    // kept, and the folder is FRONT/ followed by the unit's Дело, although base.front is empty.
    const QStringList expected{
        QStringLiteral("5: Переписка; отчёты  «о работе» · 12 / 3 / 45 / 1 / 6 / 5 / 3 3 / 7 / FRONT/45 · АРХ_Д_12_3_45"),
        QStringLiteral("6: Раздел 2. Личный состав"),
        QStringLiteral("7: Приказы, распоряжения · 12 / 3 / 46 / 1 / 4 /  /  / 2, 4-5 / FRONT/46 · АРХ_Д_12_3_46"),
        QStringLiteral("8: Отчёт · 12 / 3 / 47 / 0 / 3 /  /  /  / FRONT/47 · АРХ_Д_12_3_47")};
    QCOMPARE(seen, expected);
}

void TestUnitTable::archiveInventory()
{
    // No «Дело»: «№ п/п» gives it; «Количество листов» (lettered counted, missing not) gives «по»;
    // columns that are absent leave the fields as given.
    const TableRows rows{{QStringLiteral("№ п/п"), QStringLiteral("Заголовок"), QStringLiteral("Количество листов"),
                          QStringLiteral("Литерные"), QStringLiteral("Пропущенные")},
                         {"1", QStringLiteral("Дело"), "10", "3", "5"},
                         {QStringLiteral("Раздел 2. Личный состав")},
                         {"2", QStringLiteral("Другое"), "", "", ""}};
    UnitTable table = tableOf(TableOf(rows, QStringLiteral("csv")));
    // Two units and the heading; the header row gives no row of its own.
    QCOMPARE(table.rows.size(), 3);
    QCOMPARE(table.rows.at(1).kind, UnitRow::Heading);
    // With the heading removed, at(0) and at(1) are the two units.
    table.rows.removeAt(1);
    JobFields base;
    base.fond = QStringLiteral("7");
    base.list = QStringLiteral("1");
    base.lastlist = QStringLiteral("99");
    base.front = QStringLiteral("scans");
    // Sheets 1 to 10 with 3а and without 5: ten sheets.
    QCOMPARE(fieldsText(UnitFields(table, table.rows.at(0), base)), QStringLiteral("7 /  / 1 / 1 / 10 / 5 / 3 /  / scans/1"));
    // The second unit's «Количество листов» cell is empty; the column is present, so it clears
    // base's 99 instead of keeping it.
    QCOMPARE(UnitFields(table, table.rows.at(1), base).lastlist, QString());
}

void TestUnitTable::wrongTable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("no Дело, no № п/п") << QByteArray("Фонд;Опись\n1;2\n") << "нет столбца «Дело» или «№ п/п»";
    // The length 11 keeps the embedded zero bytes, which a plain C string would cut off.
    QTest::newRow("old .xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0", 11) << "как .xlsx, .ods или .csv";
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "не таблица дел";
    QTest::newRow("zip of no table") << ZipOf({{QStringLiteral("readme.txt"), QByteArray("Дело")}}) << "не таблица дел";
    // The first 300 bytes of a real xlsx: it starts as an archive but cannot be read to the end.
    QTest::newRow("zip cut short") << XlsxOf(inventory, false).left(300) << "повреждён";
    // One byte past the limit, so the refusal is for the size and not for what the bytes hold.
    QTest::newRow("over the size limit") << QByteArray(MaxTableFileBytes + 1, 'a') << "больше 20 МБ";
    // The quote opened in row 2, column B runs to the end of the data, and the error names where
    // it was opened.
    QTest::newRow("quote never closed") << QByteArray("Дело;Заголовок\n45;\"Отчёт\n46;x\n") << "Строка 2, столбец B: кавычка";
}

void TestUnitTable::wrongTable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QString error;
    // Every case must be refused as a whole; the message is matched as a substring, since it may
    // say more.
    QCOMPARE(tableOf(bytes, &error).headerRow, -1);
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestUnitTable::wrongRow_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("fondInStem");
    // Only the start of row 3's message is compared; row 2 must remain a unit.
    QTest::addColumn<QString>("problem"); // of the row 3; row 2 stays a unit
    QTest::newRow("not a list") << QByteArray("Дело;Фонд;Литерные\n45;1;3\n46;1;5а-\n") << true
                                << "Строка 3, столбец C «Литерные»: «5а-» — не список листов";
    QTest::newRow("more cells than the header") << QByteArray("Дело;Фонд;Литерные\n45;1;3\n46;1;5;x\n") << true
                                                << "Строка 3, столбец D: в строке больше ячеек";
    QTest::newRow("a unit twice") << QByteArray("Дело;Фонд\n45;1\n45;1\n") << true
                                  << "Строка 3, столбец A «Дело»: дело «45» уже есть в таблице (строка 2)";
    QTest::newRow("another unit's folder") << QByteArray("Дело;Фонд\n45;1\n45;2\n") << false
                                           << "Строка 3, столбец A: дело пишет в папку «Д_45», как дело строки 2";
    QTest::newRow("scans in another unit's folder") << QByteArray("Дело;Фонд;Папка\n45;1;FRONT/45\n46;1;./Д_1_45\n") << true
                                                    << "Строка 3, столбец A: сканы дела лежат в папке «./Д_1_45» дела строки 2";
}

void TestUnitTable::wrongRow()
{
    QFETCH(QByteArray, csv);
    QFETCH(bool, fondInStem);
    QFETCH(QString, problem);
    // The table is built without an error; rows are judged afterwards by CheckUnitFolders, which
    // compares each unit's folder with the units before it.
    UnitTable table = tableOf(csv);
    JobFields base;
    // With Opic and prefix left out, a folder name holds Дело and, only when fondInStem is set,
    // Фонд: Д_45 without it, Д_1_45 with it.
    base.isFond = fondInStem;
    base.isOpic = false;
    base.isPrefix = false;
    CheckUnitFolders(table, table.rows, base);
    // A faulty row stays in the table beside the sound one instead of refusing the whole table.
    QCOMPARE(table.rows.size(), 2);
    QCOMPARE(table.rows.at(0).kind, UnitRow::Unit);
    QCOMPARE(table.rows.at(1).kind, UnitRow::Faulty);
    QVERIFY2(table.rows.at(1).problem.startsWith(problem), qPrintable(table.rows.at(1).problem));
}

QTEST_GUILESS_MAIN(TestUnitTable)
#include "tst_unittable.moc"
