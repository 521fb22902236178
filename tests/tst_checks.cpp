// The checks before Rename: each small unit gives exactly its finding and nothing else; the
// scan headers are read right; the summary line.

#include "planfixture.h"
#include "scanfixture.h"

#include "plan/findings.h"
#include "plan/prepare.h"
#include "plan/scanfile.h"
#include "plan/scanheader.h"
#include "files/unitpaths.h"

#include <QtTest>

#include <algorithm>

namespace {

// Gives the enumerator's own spelling for each Finding kind, so the expected lists in units_data
// can be written as plain words; a kind that matches no case yields an empty string.
QString KindName(Finding::Kind kind)
{
    switch (kind) {
    case Finding::StemFieldEmpty: return QStringLiteral("StemFieldEmpty");
    case Finding::FirstSheetInvalid: return QStringLiteral("FirstSheetInvalid");
    case Finding::LastSheetInvalid: return QStringLiteral("LastSheetInvalid");
    case Finding::Completeness: return QStringLiteral("Completeness");
    case Finding::OrderChanged: return QStringLiteral("OrderChanged");
    case Finding::EmptyFile: return QStringLiteral("EmptyFile");
    case Finding::NotAnImage: return QStringLiteral("NotAnImage");
    case Finding::Damaged: return QStringLiteral("Damaged");
    case Finding::Duplicate: return QStringLiteral("Duplicate");
    case Finding::Orientation: return QStringLiteral("Orientation");
    case Finding::Resolution: return QStringLiteral("Resolution");
    case Finding::TargetTaken: return QStringLiteral("TargetTaken");
    }
    // Reached only for a value that none of the cases above matches; it then shows as a bare "" or
    // "@N" in Described's list and fails the comparison.
    return QString();
}

// "Kind" for a finding of the unit, "Kind@N" for one of plan line N.
QStringList Described(const Findings& findings)
{
    // A negative entry marks a finding of the whole unit; otherwise entry is the zero-based plan
    // line, so the fourth scan's finding reads "Duplicate@3".
    QStringList out;
    for (const Finding& f : findings)
        out.append(f.entry < 0 ? KindName(f.kind) : KindName(f.kind) + QLatin1Char('@') + QString::number(f.entry));
    // Sorting makes the comparison blind to the order in which CheckPlan reports findings. It
    // sorts as strings, so "EmptyFile@450" comes before "NotAnImage@299" and "Duplicate@452"
    // before "Duplicate@699"; expected lists must be written in that order.
    std::sort(out.begin(), out.end());
    return out;
}

// Writes FRONT/IMG_<n>.<ext> from a spec per file:
//   ok        a scan of the unit's kind (4000 × 3000, 300 dpi), bytes of its own
//   portrait  3000 × 4000          exif6   stored 4000 × 3000, Exif says turned
//   dpi72     72 dpi               small   1000 × 750 pixels
//   empty     no byte              text    a text file
//   cut       the end is missing   png     a PNG image
//   copy:K    the bytes of file K (from 1)
//   samesize:K  as many bytes as file K, other bytes
void WriteUnit(const QStringList& specs, const QString& ext)
{
    // Relative to the current directory, as are the file names written below.
    QDir().mkpath(QStringLiteral("FRONT"));
    // Case-insensitive prefix test: "TIF", "tif" and "TIFF" all give TIFF scans; any other
    // extension gives JPEG.
    const bool tiff = ext.startsWith(QLatin1String("TIF"), Qt::CaseInsensitive);
    // Each file's final bytes, in file order, so "copy:K" and "samesize:K" can look back at file K
    // by its 1-based number; K must name a file already written, that is K ≤ i.
    QVector<QByteArray> written;
    for (int i = 0; i < specs.size(); ++i) {
        const QString spec = specs.at(i);
        FakeScan scan;
        scan.format = tiff ? FakeScan::Tiff : FakeScan::Jpeg;
        // A tag per file keeps two "ok" scans from holding the same bytes, so no Duplicate appears
        // unless a spec asks for one.
        scan.tag = QByteArray("scan ") + QByteArray::number(i + 1);
        scan.size = 5000 + 37 * i; // sizes of their own: nothing to compare byte by byte
        QByteArray bytes;
        if (spec == QLatin1String("portrait")) {
            // Swaps the default landscape size for its portrait form, 4000 × 3000 becoming 3000 ×
            // 4000.
            std::swap(scan.width, scan.height);
        } else if (spec == QLatin1String("exif6")) {
            // Only the Exif orientation changes: the stored pixels stay landscape, and the checks
            // must turn the size themselves to see a portrait page.
            scan.orientation = 6;
        } else if (spec == QLatin1String("dpi72")) {
            scan.dpi = 72;
        } else if (spec == QLatin1String("small")) {
            scan.width = 1000;
            scan.height = 750;
        } else if (spec == QLatin1String("cut")) {
            scan.cutShort = true;
        } else if (spec == QLatin1String("png")) {
            scan.format = FakeScan::Png;
        } else if (spec.startsWith(QLatin1String("samesize:"))) {
            // Text after "samesize:" is K. In "same size, other bytes" the sixth file takes file
            // 2's 5037 bytes (5000 + 37 × 1) but keeps its own tag, so its bytes still differ and
            // no Duplicate may be reported.
            scan.size = written.at(spec.mid(9).toInt() - 1).size();
        }
        // Specs not matched above, such as "ok" and "taken", keep the default FakeScan; "empty",
        // "text" and "copy:K" replace the generated bytes just below, so the scan settings made
        // for them do not matter.
        bytes = scan.bytes();
        if (spec == QLatin1String("empty"))
            bytes.clear();
        else if (spec == QLatin1String("text"))
            bytes = "Это не скан, а текст с расширением JPG.\n";
        else if (spec.startsWith(QLatin1String("copy:")))
            bytes = written.at(spec.mid(5).toInt() - 1);
        // Appended after the overrides, so a later "copy:K" of an empty or text file copies those
        // bytes and not the generated scan.
        written.append(bytes);
        // Files are numbered from 1, so spec i lands in IMG_<i+1> with the extension exactly as
        // given.
        QFile file(QStringLiteral("FRONT/IMG_%1.%2").arg(i + 1).arg(ext));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A short write fails the test here rather than leaving a file that differs from its spec.
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
}

// FRONT/IMG_1.JPG … holding these bytes, in this order.
bool WriteScans(const QVector<QByteArray>& files)
{
    // Writes the given bytes one file each, with no fake scan built; used by the tests that need
    // exact control over sizes and contents.
    QDir().mkpath(QStringLiteral("FRONT"));
    for (int i = 0; i < files.size(); ++i) {
        QFile file(QStringLiteral("FRONT/IMG_%1.JPG").arg(i + 1));
        // Stops at the first file that cannot be opened or is written short and returns false;
        // files written before it stay on the disk.
        if (!file.open(QIODevice::WriteOnly) || file.write(files.at(i)) != files.at(i).size())
            return false;
    }
    return true;
}

// Starts from Фонд 12, Опись 3, Дело 45 and the given extension, then applies each "name=value"
// assignment over them; every field not assigned keeps JobFields' own default.
JobFields UnitFields(const QString& ext, const QStringList& assignments)
{
    JobFields f;
    f.fond = QStringLiteral("12");
    f.Opic = QStringLiteral("3");
    f.delo = QStringLiteral("45");
    f.ext = ext;
    for (const QString& a : assignments) {
        // The name is the text before the first '=' and the value all that follows, so "fond= "
        // yields a single blank and "delo=" an empty value.
        const QString name = a.section(QLatin1Char('='), 0, 0);
        const QString value = a.section(QLatin1Char('='), 1);
        if (name == QLatin1String("lastlist")) f.lastlist = value;
        else if (name == QLatin1String("list")) f.list = value;
        else if (name == QLatin1String("fond")) f.fond = value;
        else if (name == QLatin1String("delo")) f.delo = value;
        else if (name == QLatin1String("isDelo")) f.isDelo = value == QLatin1String("1");
        else if (name == QLatin1String("vidnum")) f.vidnum = value.toInt();
        else if (name == QLatin1String("lzok")) f.lzok = value == QLatin1String("1");
        else if (name == QLatin1String("passlist")) f.passlist = QStringList{value};
        else if (name == QLatin1String("literalist")) f.literalist = QStringList{value};
        else if (name == QLatin1String("oborotlist")) f.oborotlist = QStringList{value};
        else qFatal("unknown field %s", qPrintable(name));
    }
    return f;
}

// n copies of one spec, empty for n = 0; a different spec can be appended with <<, so Times(5) <<
// "samesize:2" gives six files.
QStringList Times(int n, const QString& spec = QStringLiteral("ok"))
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(spec);
    return out;
}

} // namespace

// QTest runs the private slots in declaration order, and each X_data slot fills the rows that X
// then fetches one by one.
class TestChecks : public QObject {
    Q_OBJECT
private slots:
    void units_data();
    void units();
    void messagesNameTheFile();
    void entriesKnowTheirSheet();
    void headers_data();
    void headers();
    void summary();
    void duplicates_data();
    void duplicates();
    void sizesFromTheListing();
    void uniqueSizesNotReadAgain_data();
    void uniqueSizesNotReadAgain();
    void cancelledBetweenFiles_data();
    void cancelledBetweenFiles();
};

void TestChecks::units_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("expected");

    // Used both for "no fields beyond UnitFields' defaults" and for "no finding expected".
    const QStringList none;
    // Spreads from sheet 0 with the certifying sheet: six scans are sheets 0 to 4 and ЛЗ.
    QTest::newRow("clean unit") << Times(6) << "JPG" << QStringList{"lastlist=4"} << none;
    QTest::newRow("clean TIFF unit") << Times(6) << "TIF" << QStringList{"lastlist=4"} << none;
    // Six files where the sixth matches the second's size only: equal sizes alone must not be
    // reported as a copy.
    QTest::newRow("same size, other bytes") << (Times(5) << "samesize:2") << "JPG" << none << none;
    // Five scans where sheets 0 to 4 and ЛЗ call for six; seven in the next row is one too many,
    // and both give the one Completeness finding of the unit.
    QTest::newRow("a scan missing") << Times(5) << "JPG" << QStringList{"lastlist=4"}
                                    << QStringList{"Completeness"};
    QTest::newRow("an extra scan") << Times(7) << "JPG" << QStringList{"lastlist=4"}
                                   << QStringList{"Completeness"};
    QTest::newRow("a double scan") << QStringList{"ok", "ok", "ok", "copy:3", "ok", "ok"} << "JPG" << none
                                   << QStringList{"Duplicate@3"};
    // The second file copies the first, so the copy is entry 1; TIFF files are compared just as
    // JPEG ones are.
    QTest::newRow("a double TIFF scan") << QStringList{"ok", "copy:1", "ok", "ok"} << "TIF" << none
                                        << QStringList{"Duplicate@1"};
    // The fourth file, 3000 × 4000 among 4000 × 3000 spreads, is the only Orientation finding.
    QTest::newRow("a portrait page among spreads") << QStringList{"ok", "ok", "ok", "portrait", "ok", "ok"}
                                                   << "JPG" << none << QStringList{"Orientation@3"};
    QTest::newRow("a page turned by its Exif orientation") << QStringList{"ok", "ok", "exif6", "ok", "ok"}
                                                           << "JPG" << none << QStringList{"Orientation@2"};
    // The third file at 72 dpi among 300-dpi files.
    QTest::newRow("a 72-dpi page among 300-dpi ones") << QStringList{"ok", "ok", "dpi72", "ok", "ok", "ok"}
                                                      << "JPG" << none << QStringList{"Resolution@2"};
    QTest::newRow("a 72-dpi TIFF page") << QStringList{"ok", "ok", "ok", "dpi72"} << "TIF" << none
                                        << QStringList{"Resolution@3"};
    // A scan of 1000 × 750 pixels is reported as Resolution, the same kind as a low dpi.
    QTest::newRow("a preview-sized scan") << QStringList{"ok", "small", "ok", "ok", "ok"} << "JPG" << none
                                          << QStringList{"Resolution@1"};
    // An empty file gives EmptyFile alone, not NotAnImage besides.
    QTest::newRow("an empty file") << QStringList{"ok", "ok", "empty", "ok", "ok"} << "JPG" << none
                                   << QStringList{"EmptyFile@2"};
    // Both a text file and a PNG under the JPG extension are NotAnImage: the content must be the
    // format the extension names.
    QTest::newRow("a text file named .JPG") << QStringList{"ok", "text", "ok", "ok", "ok"} << "JPG" << none
                                            << QStringList{"NotAnImage@1"};
    QTest::newRow("a PNG named .JPG") << QStringList{"ok", "ok", "ok", "png"} << "JPG" << none
                                      << QStringList{"NotAnImage@3"};
    // A unit large enough to be read by several threads: what each scan holds is found at its own
    // place, wherever it lies among the others.
    QStringList many = Times(700);
    // Indices are entries: entry 452 copies file 452, which is entry 451, its close neighbour,
    // while entry 699 copies file 2 from the far start of the unit.
    many[299] = QStringLiteral("text");
    many[450] = QStringLiteral("empty");
    many[452] = QStringLiteral("copy:452");
    many[698] = QStringLiteral("dpi72");
    many[699] = QStringLiteral("copy:2");
    QTest::newRow("700 scans, findings spread over the unit")
        << many << "JPG" << none
        << QStringList{"Duplicate@452", "Duplicate@699", "EmptyFile@450", "NotAnImage@299", "Resolution@698"};
    // A scan whose end is missing is Damaged in either format.
    QTest::newRow("a JPEG cut short") << QStringList{"ok", "ok", "cut", "ok"} << "JPG" << none
                                      << QStringList{"Damaged@2"};
    QTest::newRow("a TIFF cut short") << QStringList{"ok", "cut", "ok", "ok"} << "TIF" << none
                                      << QStringList{"Damaged@1"};
    // A Фонд of one blank counts as empty and is a finding of the unit, not of a line.
    QTest::newRow("ticked Фонд left empty") << Times(4) << "JPG" << QStringList{"fond= "}
                                            << QStringList{"StemFieldEmpty"};
    // With the Дело box unticked an empty Дело is no finding.
    QTest::newRow("unticked Дело may stay empty") << Times(4) << "JPG" << QStringList{"delo=", "isDelo=0"} << none;
    // "1а" in «Лист» gives FirstSheetInvalid, "4а" in «по» gives LastSheetInvalid, and «по» 4
    // below «Лист» 5 is put on «по» too.
    QTest::newRow("«Лист» not a number") << Times(4) << "JPG" << QStringList{"list=1а"}
                                         << QStringList{"FirstSheetInvalid"};
    QTest::newRow("«по» not a number") << Times(4) << "JPG" << QStringList{"lastlist=4а"}
                                       << QStringList{"LastSheetInvalid"};
    QTest::newRow("«по» before «Лист»") << Times(4) << "JPG" << QStringList{"list=5", "lastlist=4"}
                                        << QStringList{"LastSheetInvalid"};

    // Sheets 1 to 5 with 3 missing, 2а lettered and 4 scanned on both sides: 1 2 2а 4 5 take a
    // scan each, 4 one more for its reverse side, and the certifying sheet one.
    const QStringList lists{"list=1", "passlist=3", "literalist=2", "oborotlist=4", "lastlist=5"};
    // Seven scans as counted above; six is one short and gives Completeness.
    QTest::newRow("lettered, missing, reverse: complete") << Times(7) << "JPG" << lists << none;
    QTest::newRow("lettered, missing, reverse: one short") << Times(6) << "JPG" << lists
                                                            << QStringList{"Completeness"};
    // vidnum=1 counts the same seven scans as the default.
    QTest::newRow("front sides: complete") << Times(7) << "JPG" << (QStringList(lists) << "vidnum=1") << none;
    // Reverse sides alone are never scanned apart: one fewer.
    QTest::newRow("reverse sides: complete") << Times(6) << "JPG" << (QStringList(lists) << "vidnum=2") << none;
    // With vidnum=2 six scans are complete, so seven is one too many.
    QTest::newRow("reverse sides: one too many") << Times(7) << "JPG" << (QStringList(lists) << "vidnum=2")
                                                 << QStringList{"Completeness"};
    // lzok=0 drops the certifying sheet's scan: sheets 0 to 4 are complete with five.
    QTest::newRow("no certifying sheet scan") << Times(5) << "JPG" << QStringList{"lzok=0", "lastlist=4"} << none;
    // "taken": a file already stands under the scan's new name in the unit's folder.
    QTest::newRow("two new names taken") << QStringList{"ok", "taken", "ok", "taken"} << "JPG" << none
                                         << QStringList{"TargetTaken@1", "TargetTaken@3"};
}

// Writes the unit, prepares a plan, blocks the new names of "taken" files, runs CheckPlan and
// compares its sorted findings with the row's list.
void TestChecks::units()
{
    QFETCH(QStringList, files);
    QFETCH(QString, ext);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, expected);

    WorkingFolder work;
    WriteUnit(files, ext);
    const JobFields f = UnitFields(ext, fields);
    const PrepareResult prepared = Prepare(f);
    // Prepare must succeed even for rows with invalid fields, so findings such as StemFieldEmpty
    // and LastSheetInvalid must come from CheckPlan and not from Prepare.
    QCOMPARE(int(prepared.kind), int(PrepareResult::Done));
    // One plan entry per written file, so entry i is taken to be file IMG_<i+1>; the expected
    // TargetTaken@1 and @3 rely on that order.
    QCOMPARE(int(prepared.plan.entries.size()), int(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        if (files.at(i) != QLatin1String("taken"))
            continue;
        // The unit's output folder must exist before the blocking file can be created in it.
        QVERIFY(QDir().mkpath(OutputFolder(prepared.plan.stem)));
        QFile blocker(TargetPath(prepared.plan.stem, prepared.plan.entries.at(i).newName));
        // Opening for writing creates an empty file at the target name; QFile closes it when the
        // loop iteration ends.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // Run after the blocking files exist, so the check sees them.
    const Findings findings = CheckPlan(prepared.plan, f);
    QCOMPARE(Described(findings), expected);
}

// Five scans where file 4 copies file 2 and file 5 is portrait, with «по» 9: each message must
// name the file concerned.
void TestChecks::messagesNameTheFile()
{
    WorkingFolder work;
    WriteUnit({"ok", "ok", "ok", "copy:2", "portrait"}, QStringLiteral("JPG"));
    JobFields f = UnitFields(QStringLiteral("JPG"), {"lastlist=9"});
    const Plan plan = Prepare(f).plan;
    const Findings findings = CheckPlan(plan, f);
    // Messages give paths with the platform's separators, so the expected texts are converted the
    // same way.
    const QString native = QDir::toNativeSeparators(QStringLiteral("FRONT/IMG_4.JPG"));
    const QString nativeOriginal = QDir::toNativeSeparators(QStringLiteral("FRONT/IMG_2.JPG"));
    QString duplicate, orientation, completeness;
    for (const Finding& finding : findings) {
        if (finding.kind == Finding::Duplicate) duplicate = finding.message;
        if (finding.kind == Finding::Orientation) orientation = finding.message;
        if (finding.kind == Finding::Completeness) completeness = finding.message;
    }
    // The duplicate message starts with the copy's path in «» and names the original it copies.
    QVERIFY2(duplicate.startsWith("«" + native + "»") && duplicate.contains(nativeOriginal), qPrintable(duplicate));
    // The orientation message names the file and its size as width×height with a "×" sign.
    QVERIFY2(orientation.contains("IMG_5.JPG") && orientation.contains("3000×4000"), qPrintable(orientation));
    // Sheets 0 to 9 and ЛЗ are 11 scans; 5 are there, the last sheet with a scan is 3.
    QVERIFY2(completeness.contains("ожидается сканов: 11, найдено: 5") && completeness.contains("— 3"),
             qPrintable(completeness));
    // Entry 3 (IMG_4) has only the duplicate finding, so its reasons are exactly that message;
    // entry 0 has none and gives an empty string.
    QCOMPARE(ReasonsOf(findings, 3), duplicate);
    QCOMPARE(ReasonsOf(findings, 0), QString());
}

// The plan tells the checks which sheet each scan shows and how: spreads and single pages are
// compared apart, and the highest sheet with a scan is named.
void TestChecks::entriesKnowTheirSheet()
{
    WorkingFolder work;
    work.addScans(5, 1000);
    JobFields f = UnitFields(QStringLiteral("JPG"), {"list=1", "oborotlist=2"});
    // Captures f by reference and runs Prepare on each call, so the change to f.vidnum below shows
    // in the second result.
    auto sheetsAndSides = [&f] {
        QStringList got;
        for (const PlanEntry& e : Prepare(f).plan.entries)
            got << e.sheet + QLatin1Char('/') + QString::number(int(e.side));
        return got;
    };
    // 0~1_3, 1~2_3, 2_2, 3_1, 3~лз_3
    QCOMPARE(sheetsAndSides(), QStringList({"1/0", "2/0", "2/2", "3/1", "лз/0"}));
    // vidnum=2 turns every entry into a single page of the same side, numbered 1 to 4, then ЛЗ.
    f.vidnum = 2;
    QCOMPARE(sheetsAndSides(), QStringList({"1/2", "2/2", "3/2", "4/2", "лз/2"}));
}

void TestChecks::headers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected"); // format the extension names
    QTest::addColumn<int>("status");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<int>("dpi");

    // Every scan is 200000 bytes, so each header is read from a file far larger than its head.
    auto scan = [](FakeScan::Format format, int w, int h, int dpi, int orientation, int padding) {
        FakeScan s;
        s.format = format;
        s.width = w;
        s.height = h;
        s.dpi = dpi;
        s.orientation = orientation;
        s.headerPadding = padding;
        s.size = 200000;
        return s.bytes();
    };
    // Shorthand for the status of every row that must read cleanly.
    const int ok = ScanHeader::Ok;
    QTest::newRow("JPEG") << scan(FakeScan::Jpeg, 6000, 4000, 300, 1, 0) << int(ScanHeader::Jpeg) << ok
                          << QSize(6000, 4000) << 300;
    // Camera metadata beyond the first bytes read at once: the frame is found further on.
    QTest::newRow("JPEG with 40 KB of metadata") << scan(FakeScan::Jpeg, 5000, 3500, 400, 1, 40000)
                                                 << int(ScanHeader::Jpeg) << ok << QSize(5000, 3500) << 400;
    // Orientation 8 turns the shown size: stored 4000 × 3000, shown 3000 × 4000.
    QTest::newRow("JPEG turned by Exif") << scan(FakeScan::Jpeg, 4000, 3000, 300, 8, 0) << int(ScanHeader::Jpeg)
                                         << ok << QSize(3000, 4000) << 300;
    // With no density in the file, dpiX must come out as 0.
    QTest::newRow("JPEG without density") << scan(FakeScan::Jpeg, 800, 600, 0, 1, 0) << int(ScanHeader::Jpeg) << ok
                                          << QSize(800, 600) << 0;
    QTest::newRow("TIFF") << scan(FakeScan::Tiff, 2480, 3508, 300, 1, 0) << int(ScanHeader::Tiff) << ok
                          << QSize(2480, 3508) << 300;
    // TIFF orientation 6 turns stored 3508 × 2480 into shown 2480 × 3508.
    QTest::newRow("TIFF turned") << scan(FakeScan::Tiff, 3508, 2480, 300, 6, 0) << int(ScanHeader::Tiff) << ok
                                 << QSize(2480, 3508) << 300;
    QTest::newRow("PNG") << scan(FakeScan::Png, 1200, 900, 150, 1, 0) << int(ScanHeader::Png) << ok
                         << QSize(1200, 900) << 150;
    // TIFF bytes read as the JPEG the extension names give WrongFormat, with no size to compare.
    QTest::newRow("TIFF named .JPG") << scan(FakeScan::Tiff, 10, 10, 300, 1, 0) << int(ScanHeader::Jpeg)
                                     << int(ScanHeader::WrongFormat) << QSize() << 0;
    // A default FakeScan with its end cut off: the header still yields 300 dpi, but the status is
    // Damaged.
    FakeScan cut;
    cut.size = 200000;
    cut.cutShort = true;
    QTest::newRow("JPEG cut short, larger than its head") << cut.bytes() << int(ScanHeader::Jpeg)
                                                          << int(ScanHeader::Damaged) << QSize() << 300;
    // A three-byte file that stops right after its opening marker is Damaged.
    QTest::newRow("JPEG marker only") << QByteArray("\xFF\xD8\xFF", 3) << int(ScanHeader::Jpeg)
                                      << int(ScanHeader::Damaged) << QSize() << 0;
    // A TIFF whose first directory lies past the end of the file is Damaged.
    QTest::newRow("TIFF directory beyond the end") << QByteArray("II*\0\xFF\xFF\0\0", 8) << int(ScanHeader::Tiff)
                                                   << int(ScanHeader::Damaged) << QSize() << 0;
    // A format the reader does not judge is given Ok, with no size and no density.
    QTest::newRow("other files are not judged") << QByteArray("%PDF-1.4\n") << int(ScanHeader::Unknown) << ok
                                                << QSize() << 0;
}

void TestChecks::headers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    QFETCH(int, status);
    QFETCH(QSize, shown);
    QFETCH(int, dpi);

    // The file is named "scan" with no extension, so only the expected format passed below tells
    // the reader what to look for.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const ScanHeader h = ReadScanHeader(path, ScanHeader::Format(expected));
    QCOMPARE(int(h.status), status);
    // Every status other than Ok must carry a text saying what is wrong.
    if (status != ScanHeader::Ok)
        QVERIFY(!h.problem.isEmpty());
    // Compared only where the row gives a valid size; the Damaged and WrongFormat rows give
    // QSize().
    if (shown.isValid())
        QCOMPARE(QSize(h.shownWidth(), h.shownHeight()), shown);
    // Compared on every row, so a failed read must still leave dpiX at 0, or at what it read
    // before the damage, as the cut JPEG's 300 shows.
    QCOMPARE(qRound(h.dpiX), dpi);
}

void TestChecks::summary()
{
    WorkingFolder work;
    work.addScans(6, 1000);
    JobFields f = UnitFields(QStringLiteral("JPG"), {"list=1", "literalist=2"});
    const Plan plan = Prepare(f).plan;
    // The output folder's absolute path; the summary prints it with native separators.
    const QString folder = QDir(work.path()).absoluteFilePath(QStringLiteral("Д_12_3_45"));
    // Six scans of 1000 bytes make 6000 bytes, 6000 / 1024 ≈ 5.86 shown as "5,9 КБ"; the third
    // argument, 2, is the number of warnings.
    QCOMPARE(PlanSummary(plan, folder, 2),
             QStringLiteral("Сканов: 6 · 5,9 КБ · листы 1–4 и ЛЗ · предупреждений: 2 · в папку %1")
                 .arg(QDir::toNativeSeparators(folder)));
    // The fourth argument is the expected scan count: 7 expected against 6 found reads "не хватает
    // 1 из 7", 5 expected reads "лишних 1", and 6 adds nothing.
    QVERIFY(PlanSummary(plan, folder, 1, 7).startsWith(QStringLiteral("Сканов: 6 — не хватает 1 из 7 ожидаемых · ")));
    QVERIFY(PlanSummary(plan, folder, 1, 5).startsWith(QStringLiteral("Сканов: 6 — лишних 1, ожидалось 5 · ")));
    QVERIFY(PlanSummary(plan, folder, 0, 6).startsWith(QStringLiteral("Сканов: 6 · ")));
    QCOMPARE(SizeText(0), QStringLiteral("0 Б"));
    // 1536 × 1024 bytes shows as "1,5 МБ": sizes go in steps of 1024, with a decimal comma.
    QCOMPARE(SizeText(1536 * 1024), QStringLiteral("1,5 МБ"));
    // With no warnings the summary says so instead of giving a count of 0.
    QVERIFY(PlanSummary(plan, folder, 0).contains(QStringLiteral(" · предупреждений нет · ")));
}

// A JPEG scan of `size` bytes whose bytes are its own by `tag`; `changedAt` >= 0 flips one byte
// there (far from the head, between the places a sample is taken from).
QByteArray ScanBytesOf(int tag, qint64 size, qint64 changedAt = -1)
{
    // The tag makes the bytes differ between tags; two scans of one tag and size are identical.
    FakeScan scan;
    scan.tag = QByteArray("scan ") + QByteArray::number(tag);
    scan.size = size;
    QByteArray bytes = scan.bytes();
    // Flips the lowest bit of one byte; the offset is cast to int, which holds for every offset
    // used here, the largest being 8 MiB + 5.
    if (changedAt >= 0)
        bytes[int(changedAt)] = char(bytes.at(int(changedAt)) ^ 0x01);
    return bytes;
}

void TestChecks::duplicates_data()
{
    QTest::addColumn<QVector<QByteArray>>("files");
    QTest::addColumn<QStringList>("copies"); // "copy=original", numbered from 1

    const qint64 small = 20000;   // read whole with the header
    const qint64 large = 300000;  // a head, samples, then compared whole
    const qint64 huge = 9 * 1024 * 1024 + 123; // more than two of the blocks compared at a time
    // File 3 copies file 1; file 4 has a tag and a size of its own, so only "3=1" is expected.
    QTest::newRow("small copies") << QVector<QByteArray>{ScanBytesOf(1, small), ScanBytesOf(2, small),
                                                          ScanBytesOf(1, small), ScanBytesOf(3, small + 1)}
                                  << QStringList{"3=1"};
    // Files 3 and 5 both copy file 1 and file 4 copies file 2; each copy names the first file with
    // its bytes, so "5=1" and not "5=3".
    QTest::newRow("large copies, each named after the first")
        << QVector<QByteArray>{ScanBytesOf(1, large), ScanBytesOf(2, large), ScanBytesOf(1, large),
                               ScanBytesOf(2, large), ScanBytesOf(1, large)}
        << QStringList{"3=1", "4=2", "5=1"};
    // Three files of one tag and size that differ by one byte between the samples: only the whole
    // comparison can tell them apart, and none is a copy.
    QTest::newRow("one byte apart, between the samples")
        << QVector<QByteArray>{ScanBytesOf(1, large), ScanBytesOf(1, large, 100000), ScanBytesOf(1, large, 280000)}
        << QStringList();
    // A difference inside a sample must also keep the two files apart.
    QTest::newRow("one byte apart, in a sample")
        << QVector<QByteArray>{ScanBytesOf(1, large), ScanBytesOf(1, large, 150000)} << QStringList();
    // File 2 differs only past 8 MiB, beyond the first blocks compared, and file 3 is an exact
    // copy: only "3=1".
    QTest::newRow("huge: a copy, and one byte apart far on")
        << QVector<QByteArray>{ScanBytesOf(1, huge), ScanBytesOf(1, huge, 8 * 1024 * 1024 + 5), ScanBytesOf(1, huge)}
        << QStringList{"3=1"};
}

void TestChecks::duplicates()
{
    QFETCH(QVector<QByteArray>, files);
    QFETCH(QStringList, copies);

    WorkingFolder work;
    QVERIFY(WriteScans(files));
    // No fields beyond UnitFields' defaults: only CheckScans' duplicate findings matter here.
    const Plan plan = Prepare(UnitFields(QStringLiteral("JPG"), {})).plan;
    QCOMPARE(int(plan.entries.size()), int(files.size()));
    QStringList found;
    // CheckScans runs the file checks alone; every scan here is sound, so each finding must be a
    // Duplicate.
    for (const Finding& finding : CheckScans(plan, QStringLiteral("JPG"))) {
        QCOMPARE(int(finding.kind), int(Finding::Duplicate));
        // Plan entries are zero-based; the copy is turned into a 1-based file number to match the
        // row's "copy=original".
        const QString copy = QString::number(finding.entry + 1);
        // The dot after FRONT matches either separator, so the pattern holds on every platform.
        const QRegularExpression original(QStringLiteral("копия файла «FRONT.IMG_(\\d+)\\.JPG»"));
        const QRegularExpressionMatch match = original.match(finding.message);
        QVERIFY2(match.hasMatch(), qPrintable(finding.message));
        // Recorded as "copy=original", both 1-based.
        found.append(copy + QLatin1Char('=') + match.captured(1));
    }
    QCOMPARE(found, copies); // in plan order
}

// Sizes come from the listing: a file listed as empty is one without being opened, and a file
// that cannot be opened is not taken for an empty one.
void TestChecks::sizesFromTheListing()
{
    WorkingFolder work;
    // A plan built by hand whose sources do not exist on the disk; only the sizes given here stand
    // for the listing.
    Plan plan;
    for (qint64 size : {qint64(0), qint64(5000)}) {
        PlanEntry entry;
        entry.source = QStringLiteral("FRONT/gone_%1.JPG").arg(size);
        entry.newName = QStringLiteral("x_%1.JPG").arg(size);
        entry.size = size;
        plan.entries.append(entry);
    }
    // The file listed at size 0 is EmptyFile without being opened; the one listed at 5000 that
    // cannot be opened is NotAnImage, not EmptyFile; findings come in entry order.
    const Findings findings = CheckScans(plan, QStringLiteral("JPG"));
    QCOMPARE(int(findings.size()), 2);
    QCOMPARE(int(findings.at(0).kind), int(Finding::EmptyFile));
    QCOMPARE(findings.at(0).entry, 0);
    QCOMPARE(int(findings.at(1).kind), int(Finding::NotAnImage));
    QCOMPARE(findings.at(1).entry, 1);
}

namespace {
// Filled by NoteOpen while a test sets ScanOpenTestHook to it; each test clears it before use.
QStringList OpenedScans;
void NoteOpen(const QString& name)
{
    // Records the bare file name only, so opens are counted by "IMG_<n>.JPG" whatever folder the
    // path names.
    OpenedScans.append(QFileInfo(name).fileName());
}
} // namespace

void TestChecks::uniqueSizesNotReadAgain_data()
{
    QTest::addColumn<QVector<QByteArray>>("files");
    QTest::addColumn<QVector<int>>("opens"); // of each file, numbered from 1

    const qint64 small = 20000;
    const qint64 large = 300000;
    // One tag: the heads agree, only the sizes tell the files apart.
    QTest::newRow("all sizes unique") << QVector<QByteArray>{ScanBytesOf(1, large), ScanBytesOf(1, large + 1),
                                                             ScanBytesOf(1, small), ScanBytesOf(1, small + 1)}
                                      << QVector<int>{1, 1, 1, 1};
    // Files 1 and 2 share a size and differ at 150000, so each is opened twice, for its header and
    // for the comparison; files 3 and 4 once.
    QTest::newRow("one shared size among unique ones")
        << QVector<QByteArray>{ScanBytesOf(1, large), ScanBytesOf(1, large, 150000), ScanBytesOf(1, large + 1),
                               ScanBytesOf(1, small)}
        << QVector<int>{2, 2, 1, 1};
}

// A file whose size no other file has is opened once, for its header, and never read again to
// look for copies of it.
void TestChecks::uniqueSizesNotReadAgain()
{
    QFETCH(QVector<QByteArray>, files);
    QFETCH(QVector<int>, opens);

    WorkingFolder work;
    QVERIFY(WriteScans(files));
    const Plan plan = Prepare(UnitFields(QStringLiteral("JPG"), {})).plan;
    QCOMPARE(int(plan.entries.size()), int(files.size()));
    // Cleared first so no opens from an earlier test are counted.
    OpenedScans.clear();
    // The hook is set only around CheckScans, so only its opens are counted.
    ScanOpenTestHook = &NoteOpen;
    const Findings findings = CheckScans(plan, QStringLiteral("JPG"));
    // Reset at once, so later tests record nothing.
    ScanOpenTestHook = nullptr;
    // No file here copies another, so there must be no finding.
    QVERIFY(findings.isEmpty());
    QVector<int> counted;
    // Opens per file, in file order, to compare with the row's list.
    for (int i = 1; i <= files.size(); ++i)
        counted.append(int(OpenedScans.count(QStringLiteral("IMG_%1.JPG").arg(i))));
    QCOMPARE(counted, opens);
}

void TestChecks::cancelledBetweenFiles_data()
{
    QTest::addColumn<int>("cancelAfterOpens"); // -1: never
    QTest::addColumn<int>("opens");
    QTest::addColumn<int>("findings");
    // Files 2 to 4 copy file 1: three Duplicate findings, and at least one open of each of the
    // four files.
    QTest::newRow("never cancelled") << -1 << 4 << 3; // each of three copies of the first
    // Cancelled before any open: no file is opened and nothing is reported.
    QTest::newRow("before the first file") << 0 << 0 << 0;
    // Cancelled after two opens: no third file is opened, and file 2 is not reported as a copy of
    // file 1 although it is one.
    QTest::newRow("after two files") << 2 << 2 << 0;
}

// A check that is no longer wanted stops at the next file: no file is opened after it is told,
// and nothing half-compared is reported as a copy.
void TestChecks::cancelledBetweenFiles()
{
    QFETCH(int, cancelAfterOpens);
    QFETCH(int, opens);
    QFETCH(int, findings);

    WorkingFolder work;
    // One scan and three byte-for-byte copies of it, all of one size.
    work.addScans(1, 2000);
    for (int i = 2; i <= 4; ++i)
        QVERIFY(QFile::copy(QStringLiteral("FRONT/IMG_1.JPG"), QStringLiteral("FRONT/IMG_%1.JPG").arg(i)));
    const Plan plan = Prepare(UnitFields(QStringLiteral("JPG"), {})).plan;
    QCOMPARE(int(plan.entries.size()), 4);
    OpenedScans.clear();
    ScanOpenTestHook = &NoteOpen;
    // The callback reports cancellation once the number of opens so far reaches the row's limit;
    // -1 never cancels.
    const Findings found = CheckScans(plan, QStringLiteral("JPG"), [&] {
        return cancelAfterOpens >= 0 && OpenedScans.size() >= cancelAfterOpens;
    });
    ScanOpenTestHook = nullptr;
    QCOMPARE(int(found.size()), findings);
    for (const Finding& finding : found)
        QCOMPARE(int(finding.kind), int(Finding::Duplicate));
    // The exact count is checked only when cancelled; uncancelled, files of a shared size may be
    // opened again to compare, so only a lower bound holds.
    if (cancelAfterOpens >= 0)
        QCOMPARE(int(OpenedScans.size()), opens);
    else
        QVERIFY(OpenedScans.size() >= opens);
}

QTEST_GUILESS_MAIN(TestChecks)
#include "tst_checks.moc"
