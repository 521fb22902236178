// The operator's order of the scans: numbering in a given order, scans left out, the order
// file of foliant-cli, the edits of the plan view and the order kept in foliant.ini.

#include "plan/findings.h"
#include "plan/naturalorder.h"
#include "plan/planorder.h"
#include "plan/prepare.h"
#include "plan/reorder.h"
#include "plan/sourcefiles.h"
#include "planfixture.h"
#include "settings/inifile.h"
#include "settings/jobfieldshost.h"
#include "settings/settingsstore.h"

#include <QtTest>

namespace {

// "IMG_3.JPG IMG_1.JPG" from "3 1".
QStringList Names(const QString& numbers)
{
    QStringList names;
    // Splitting skips empty parts, so empty text gives an empty list. An entry that already starts
    // with IMG_ is kept whole; any other entry is wrapped in IMG_ and .JPG.
    for (const QString& n : numbers.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        names << (n.startsWith(QLatin1String("IMG_")) ? n : QStringLiteral("IMG_%1.JPG").arg(n));
    return names;
}

// "3:0_1 1:0~1_3 …": each numbered scan (its number) and its sheet part.
QString Numbered(const Plan& plan, const QString& stemPart, const QString& tail)
{
    QStringList parts;
    for (const PlanEntry& entry : plan.entries) {
        // Dropping the four characters of `IMG_` and the four of `.JPG` leaves the scan's number,
        // so IMG_11.JPG gives 11.
        QString number = ScanFileName(entry.source).mid(4);
        number.chop(4);
        if (!entry.newName.startsWith(stemPart) || !entry.newName.endsWith(tail))
            return QStringLiteral("unexpected name ") + entry.newName;
        // An entry marked as moved gets a trailing `*`.
        parts << number + QLatin1Char(':')
                + entry.newName.mid(stemPart.size(), entry.newName.size() - stemPart.size() - tail.size())
                + (entry.moved ? QStringLiteral("*") : QString());
    }
    return parts.join(QLatin1Char(' '));
}

// The worked example's unit with a test row's numbering kind, sheet lists and order.
JobFields RowFields(int kind, bool lzok, const QString& missing, const QString& lettered, const QString& reverse,
                    const QString& order, const QString& leftout)
{
    // Starting from the worked example's fields gives every name the stem `АРХ_Д_12_3_45_` that
    // Numbered strips.
    JobFields f = WorkedExampleFields();
    f.vidnum = kind;
    f.lzok = lzok;
    f.passlist = QStringList{missing};
    f.literalist = QStringList{lettered};
    f.oborotlist = QStringList{reverse};
    // order and leftout hold scan file names, as Names builds them.
    f.order = Names(order);
    f.leftout = Names(leftout);
    return f;
}

QStringList FileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names << ScanFileName(path);
    return names;
}

} // namespace

// Each private slot is a test function, and slots with a `_data` twin run once per row.
class TestPlanOrder : public QObject {
    Q_OBJECT
private slots:
    void numbering_data();
    void numbering();
    void orderFile_data();
    void orderFile();
    void edits();
    void reordered_data();
    void reordered();
    void keptInSettings();
};

void TestPlanOrder::numbering_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("lzok");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("lettered");
    QTest::addColumn<QString>("reverse");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("leftout");
    QTest::addColumn<QString>("parts");     // numbered scans and their sheet parts; * = marked as moved
    QTest::addColumn<QString>("leftOut");   // scans left out, natural order
    QTest::addColumn<int>("warnings");

    // The worked example with a rescan of sheet 2 scanned last and a double scan of sheet 3а:
    // the rescan goes third, the double is left out, the names are the example's.
    QTest::newRow("worked example, rescan third, double left out")
        << 11 << 0 << "1" << true << "5" << "3 3" << "7" << "1 2 11 3 4 6 7 8 9 10" << "5"
        << "1:0~1_3 2:1~2_3 11:2~3_3* 3:3~3а_3 4:3а~3б_3 6:3б~4_3 7:4~6_3 8:6~7_3 9:7_2 10:лз_1"
        << "5" << 0;
    // With scan 4 left out, scans 5 and 6 take the next labels and scan 6 becomes лз_1.
    QTest::newRow("fronts with reverse sides, one left out")
        << 6 << 1 << "0" << true << "" << "" << "1" << "1 2 3 5 6" << "4" << "1:0_1 2:1_1 3:1_2 5:2_1 6:лз_1" << "4" << 0;
    // Swapping 3 and 4 marks only 4 as moved.
    QTest::newRow("reverse sides, last two swapped")
        << 4 << 2 << "0" << true << "" << "" << "" << "1 2 4 3" << "" << "1:0_2 2:1_2 4:2_2* 3:лз_2" << "" << 0;
    QTest::newRow("spreads over a gap, first scan moved to the end")
        << 4 << 0 << "0" << false << "2-4" << "" << "" << "2 3 4 1" << "" << "2:0_1 3:0~1_3 4:1~5_3 1:5~6_3*" << ""
        << 0;
    QTest::newRow("the certifying sheet's scan left out: the last numbered one takes лз")
        << 4 << 1 << "0" << true << "" << "" << "" << "1 2 3" << "4" << "1:0_1 2:1_1 3:лз_1" << "4" << 0;
    // foliant.ini is untrusted and the folder changes: new scans go where the natural order
    // puts them, names that name no scan (gone, a path, twice) are dropped, each with a warning.
    QTest::newRow("new scans and names that name no scan")
        << 6 << 1 << "0" << false << "" << "" << "" << "4 1 IMG_9.JPG ../FRONT/IMG_2.JPG 4 6" << "3"
        << "4:0_1* 5:1_1* 1:2_1 2:3_1 6:4_1" << "3" << 3;
    // A left-out name that names no scan is dropped with one warning, and all three scans are
    // numbered.
    QTest::newRow("a left-out name that is gone")
        << 3 << 1 << "0" << false << "" << "" << "" << "" << "IMG_7.JPG" << "1:0_1 2:1_1 3:2_1" << "" << 1;
    // A scan named in both lists stays numbered. leftOut comes out empty, with no warning.
    QTest::newRow("a scan both numbered and left out: numbered, never both")
        << 3 << 1 << "0" << false << "" << "" << "" << "1 2 3" << "2" << "1:0_1 2:1_1 3:2_1" << "" << 0;
    QTest::newRow("no order: the natural order") << 3 << 1 << "0" << false << "" << "" << "" << "" << ""
                                                 << "1:0_1 2:1_1 3:2_1" << "" << 0;
}

void TestPlanOrder::numbering()
{
    QFETCH(int, files);
    QFETCH(int, kind);
    QFETCH(QString, list);
    QFETCH(bool, lzok);
    QFETCH(QString, missing);
    QFETCH(QString, lettered);
    QFETCH(QString, reverse);
    QFETCH(QString, order);
    QFETCH(QString, leftout);
    QFETCH(QString, parts);
    QFETCH(QString, leftOut);
    QFETCH(int, warnings);

    WorkingFolder work;
    work.addScans(files);
    JobFields f = RowFields(kind, lzok, missing, lettered, reverse, order, leftout);
    // With addzero off, sheet numbers appear unpadded, as 0~1 and not the worked example's
    // 0000~0001.
    f.addzero = false;
    f.list = list;
    const PrepareResult result = Prepare(f);
    QCOMPARE(result.kind, PrepareResult::Done);
    QCOMPARE(Numbered(result.plan, QStringLiteral("АРХ_Д_12_3_45_"), QStringLiteral(".JPG")), parts);
    QCOMPARE(FileNames(result.plan.leftOut), Names(leftOut));
    // CheckOrder gives one item per warning, compared here by count.
    QCOMPARE(CheckOrder(result.plan).size(), warnings);
    // The certifying sheet counts the numbered scans only.
    if (!result.plan.certificate.isEmpty()) {
        // Each scan in these rows is 100 bytes, so the certificate's total is the numbered count ×
        // 100. A left-out scan adds neither to the count nor to the size.
        QVERIFY(result.plan.certificate.contains(
            QStringLiteral("В электронной копии дела файлов: %1 объёмом %2 байт")
                .arg(result.plan.entries.size())
                .arg(result.plan.entries.size() * 100)));
    }
    // «по» counts the plan as edited: the worked example ends with sheet 7 and needs ten scans.
    if (QTest::currentDataTag() == QByteArray("worked example, rescan third, double left out")) {
        f.lastlist = QStringLiteral("7");
        QVERIFY(CheckCompleteness(result.plan, f).isEmpty());
        // Without order and leftout, all eleven scans are numbered in natural order. For the same
        // «по» value of 7 that gives one completeness finding.
        f.order.clear();
        f.leftout.clear();
        QCOMPARE(CheckCompleteness(Prepare(f).plan, f).size(), 1);
    }
}

void TestPlanOrder::orderFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("numbered"); // empty: refused
    QTest::addColumn<QString>("message");

    // Blank lines and both line endings are accepted. Scan 4 is not named, so it goes to leftOut,
    // which is checked below for every accepted row.
    QTest::newRow("names in order, the rest left out")
        << QByteArray("\xEF\xBB\xBFIMG_3.JPG\r\n\r\nIMG_1.JPG\n\nIMG_2.JPG") << "3 1 2" << "";
    QTest::newRow("a name twice") << QByteArray("IMG_1.JPG\nIMG_2.JPG\nIMG_1.JPG\n") << "" << "«IMG_1.JPG» назван в порядке дважды";
    QTest::newRow("no such scan") << QByteArray("IMG_1.JPG\nIMG_9.JPG\n") << "" << "нет скана «IMG_9.JPG»";
    QTest::newRow("another extension") << QByteArray("IMG_1.TXT\n") << "" << "нет скана «IMG_1.TXT»";
    QTest::newRow("a folder part") << QByteArray("FRONT/IMG_1.JPG\n") << "" << "«FRONT/IMG_1.JPG» — путь";
    QTest::newRow("a Windows folder part") << QByteArray("IMG_1.JPG\r\nFRONT\\IMG_2.JPG\r\n") << ""
                                           << "«FRONT\\IMG_2.JPG» — путь";
    QTest::newRow("an empty file") << QByteArray() << "" << "не называет ни одного скана";
    // Names are matched exactly: a trailing blank is not trimmed away.
    QTest::newRow("a blank around a name") << QByteArray("IMG_1.JPG \n") << "" << "нет скана «IMG_1.JPG »";
    QTest::newRow("nothing named") << QByteArray("\n\n") << "" << "не называет ни одного скана";
}

void TestPlanOrder::orderFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, numbered);
    QFETCH(QString, message);

    WorkingFolder work;
    work.addScans(4);
    QFile file(QStringLiteral("order.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    // ReadOrderFile is given the scans in natural order, the order every unnamed scan keeps.
    QStringList natural = ListSourceFiles(QStringLiteral("FRONT"), QStringLiteral("JPG"));
    SortNaturally(natural);
    PlanOrder order;
    QString error;
    const bool ok = ReadOrderFile(QStringLiteral("order.txt"), natural, &order, &error);
    // A row with an empty message must be accepted; every other row must be refused.
    QCOMPARE(ok, message.isEmpty());
    if (!ok) {
        QVERIFY2(error.contains(message), qPrintable(error));
        return;
    }
    QCOMPARE(order.numbered, Names(numbered));
    QCOMPARE(order.leftOut, Names("4"));
    // A missing order file is refused, and the error names the file.
    QVERIFY(!ReadOrderFile(QStringLiteral("missing.txt"), natural, &order, &error));
    QVERIFY2(error.contains(QStringLiteral("missing.txt")), qPrintable(error));
}

void TestPlanOrder::edits()
{
    // Five scans in natural order, none left out.
    const PlanOrder natural{Names("1 2 3 4 5"), {}};
    // The last scan to third place; Выше and Ниже are moves by one.
    PlanOrder order = MoveScans(natural, Names("5"), 2);
    QCOMPARE(order.numbered, Names("1 2 5 3 4"));
    // The target index counts positions in the list before the move, and the moved scans keep
    // their current order. In 1 2 5 3 4, moving 5 and 3 to index 1 puts them before 2, giving 1 5
    // 3 2 4.
    QCOMPARE(MoveScans(order, Names("5 3"), 1).numbered, Names("1 5 3 2 4"));
    // Index 5 is past the last scan, so 3 and 4, already at the end, stay where they are.
    QCOMPARE(MoveScans(order, Names("3 4"), 5).numbered, Names("1 2 5 3 4"));
    // Index 2 is before the 5 of the unmoved list. Moving 1 there gives 2 1 5 3 4, not 2 5 1 3 4.
    QCOMPARE(MoveScans(order, Names("1"), 2).numbered, Names("2 1 5 3 4"));
    // LeaveOut takes 2 and 4 out of the numbered list and adds them to leftOut.
    order = LeaveOut(order, Names("2 4"));
    QCOMPARE(order.numbered, Names("1 5 3"));
    QCOMPARE(order.leftOut, Names("2 4"));
    // Back after the scan before it in the natural order.
    order = ReturnToPlan(order, Names("4"));
    // 4 comes back after 3, its predecessor in the natural order.
    QCOMPARE(order.numbered, Names("1 5 3 4"));
    order = ReturnToPlan(order, Names("2"));
    QCOMPARE(order.numbered, Names("1 2 5 3 4"));
    // 5 still precedes 3, so the order is not natural.
    QVERIFY(!Simplified(order).isNatural());
    // Moving 5 to the end restores 1 2 3 4 5, which Simplified then reports as natural.
    QVERIFY(Simplified(MoveScans(order, Names("5"), 5)).isNatural());
    // A left-out scan keeps an order from being natural even when the numbered rest is in order.
    QVERIFY(!Simplified(LeaveOut(natural, Names("1"))).isNatural());
}

void TestPlanOrder::reordered_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("lzok");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("lettered");
    QTest::addColumn<QString>("reverse");
    QTest::addColumn<QString>("order");   // of the plan made first
    QTest::addColumn<QString>("leftout");
    QTest::addColumn<QString>("edited");  // the order after the edit
    QTest::addColumn<QString>("editedLeftout");
    QTest::addColumn<QString>("delo");    // «Дело» after the edit (the plan's: "45")
    QTest::addColumn<bool>("inMemory");   // numbered anew without Prepare

    QTest::newRow("one scan up") << 6 << 1 << false << "" << "" << "" << "" << "" << "1 2 4 3 5 6" << "" << "45" << true;
    QTest::newRow("spreads, lettered, missing and reverse sheets, a block to the end, certifying sheet")
        << 10 << 0 << true << "5" << "3 3" << "7" << "" << "" << "1 2 5 6 7 8 9 10 3 4" << "" << "45" << true;
    QTest::newRow("fronts with reverse sides, the whole order turned round")
        << 6 << 1 << true << "" << "" << "1-3" << "" << "" << "6 5 4 3 2 1" << "" << "45" << true;
    QTest::newRow("reverse sides, a left-out scan stays out")
        << 5 << 2 << true << "" << "" << "" << "1 2 3 4" << "5" << "2 1 3 4" << "5" << "45" << true;
    // An empty edited order goes back to the natural order.
    QTest::newRow("back to the natural order") << 4 << 0 << false << "" << "" << "" << "2 1 3 4" << "" << "" << ""
                                               << "45" << true;
    QTest::newRow("an order that names a scan no longer there and one twice")
        << 4 << 1 << false << "" << "" << "" << "" << "" << "3 IMG_9.JPG 1 3 2 4" << "" << "45" << true;
    // Leaving a scan out is not renumbered in memory: PrepareReordered returns false and the test
    // stops there.
    QTest::newRow("a scan left out: the numbering is shorter")
        << 4 << 1 << false << "" << "" << "" << "" << "" << "1 2 3" << "4" << "45" << false;
    QTest::newRow("a left-out scan back") << 4 << 1 << false << "" << "" << "" << "1 2 3" << "4" << "" << "" << "45"
                                          << false;
    // delo changes along with the order, so the in-memory path declines.
    QTest::newRow("another field changed too") << 4 << 1 << false << "" << "" << "" << "" << "" << "2 1 3 4" << ""
                                               << "46" << false;
}

// An order edit numbered anew in memory gives the plan Prepare gives for the edited order, line
// for line and flag for flag; what it cannot tell without Prepare it leaves to Prepare.
void TestPlanOrder::reordered()
{
    QFETCH(int, files);
    QFETCH(int, kind);
    QFETCH(bool, lzok);
    QFETCH(QString, missing);
    QFETCH(QString, lettered);
    QFETCH(QString, reverse);
    QFETCH(QString, order);
    QFETCH(QString, leftout);
    QFETCH(QString, edited);
    QFETCH(QString, editedLeftout);
    QFETCH(QString, delo);
    QFETCH(bool, inMemory);

    WorkingFolder work;
    work.addScans(files);
    JobFields f = RowFields(kind, lzok, missing, lettered, reverse, order, leftout);
    SourceListing listing;
    // Prepare fills `listing` with the scans it read. Both paths below reuse it, so they number
    // the same folder listing.
    const PrepareResult first = Prepare(f, &listing);
    QCOMPARE(first.kind, PrepareResult::Done);

    f.order = Names(edited);
    f.leftout = Names(editedLeftout);
    f.delo = delo;
    PrepareResult reordered;
    // PrepareReordered reports whether it could renumber in memory, and that report is the result
    // checked for every row.
    QCOMPARE(PrepareReordered(first.plan, f, listing, &reordered), inMemory);
    if (!inMemory)
        return;
    // The reference result comes from PrepareFromListing on the edited fields and the same
    // listing.
    const PrepareResult expected = PrepareFromListing(f, listing);
    QCOMPARE(reordered.kind, expected.kind);
    QCOMPARE(reordered.message, expected.message);
    const Plan& got = reordered.plan;
    const Plan& want = expected.plan;
    QCOMPARE(got.viewLines(), want.viewLines());
    QCOMPARE(got.entries.size(), want.entries.size());
    // For each entry, the test also compares the fields that the view lines do not show.
    for (int i = 0; i < got.entries.size(); ++i) {
        const PlanEntry& a = got.entries.at(i);
        const PlanEntry& b = want.entries.at(i);
        QCOMPARE(a.sheet, b.sheet);
        QCOMPARE(int(a.side), int(b.side));
        QCOMPARE(a.moved, b.moved);
        QCOMPARE(a.size, b.size);
        QCOMPARE(a.modifiedMs, b.modifiedMs);
        QCOMPARE(a.link, b.link);
    }
    QCOMPARE(got.leftOut, want.leftOut);
    QCOMPARE(got.orderWarnings, want.orderWarnings);
    QCOMPARE(got.stem, want.stem);
    // Checked both ways: each plan counts as made from the other's fields.
    QVERIFY(MadeFromFields(got, want.fields));
    QVERIFY(MadeFromFields(want, got.fields));
}

void TestPlanOrder::keptInSettings()
{
    WorkingFolder work;
    JobFields saved;
    saved.order = Names("2 1 3");
    saved.leftout = Names("4");
    IniPropStorage store;
    // Saving goes through the property host into the store's ini file.
    QVERIFY(store.save(JobFieldsPropertyHost(saved)));
    IniFile ini;
    QVERIFY(ini.load(store.fileName()));
    // A list is kept as its own section, holding a Count and one ItemN key per name.
    QCOMPARE(ini.value(QStringLiteral("TApplication.Form1.order_Lines"), QStringLiteral("Count")), QStringLiteral("3"));
    QCOMPARE(ini.value(QStringLiteral("TApplication.Form1.order_Lines"), QStringLiteral("Item0")),
             QStringLiteral("IMG_2.JPG"));
    QCOMPARE(ini.value(QStringLiteral("TApplication.Form1.leftout_Lines"), QStringLiteral("Item0")),
             QStringLiteral("IMG_4.JPG"));
    JobFields restored;
    JobFieldsPropertyHost host(restored);
    QVERIFY(store.restore(host));
    QCOMPARE(restored.order, saved.order);
    QCOMPARE(restored.leftout, saved.leftout);

    // The natural order leaves no section behind.
    QVERIFY(store.save(JobFieldsPropertyHost(restored = JobFields())));
    QVERIFY(ini.load(store.fileName()));
    QVERIFY(!ini.hasSection(QStringLiteral("TApplication.Form1.order_Lines")));
    QVERIFY(!ini.hasSection(QStringLiteral("TApplication.Form1.leftout_Lines")));
}

// Runs the slots without a GUI application. The .moc include supplies the Q_OBJECT code for the
// class declared in this .cpp.
QTEST_GUILESS_MAIN(TestPlanOrder)
#include "tst_planorder.moc"
