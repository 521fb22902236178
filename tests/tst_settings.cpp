// The settings store: the "foliant.ini" format byte for byte, restore and save through the
// JobFields host and through a real window.

#include "settings/inifile.h"
#include "settings/jobfieldshost.h"
#include "foliantmain/listeditor.h"
#include "settings/settingsstore.h"
#include "settings/widgetpropertyhost.h"
#include "planfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <stdexcept>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The texts below are written with "\n"; the file has CR LF.
QByteArray Crlf(QByteArray text)
{
    // Replaces in place on the by-value copy, so the caller's array is untouched. Input must use
    // bare "\n" only: text that already holds "\r\n" would come out as "\r\r\n". Example: "a\nb\n"
    // becomes "a\r\nb\r\n".
    return text.replace("\n", "\r\n");
}

// The main section exactly as a save of default JobFields is expected to write it, key order
// included, since the tests compare whole files byte for byte. The order is not alphabetical, and
// the viddoc and front keys are absent.
const char kMainDefault[] = "[TApplication.Form1]\n"
                            "addzero_Checked=0\n"
                            "delo_Text=\n"
                            "ext_Text=JPG\n"
                            "fond_Text=\n"
                            "Form1_Height=509\n"
                            "isDelo_Checked=1\n"
                            "isFond_Checked=1\n"
                            "isOpic_Checked=1\n"
                            "isPrefix_Checked=1\n"
                            "isRezhim_Checked=0\n"
                            "isViddoc_Checked=1\n"
                            "Form1_Left=404\n"
                            "list_Text=0\n"
                            "lzok_Checked=1\n"
                            "Opic_Text=\n"
                            "prefix_Text=\n"
                            "razvorot_ItemIndex=0\n"
                            "rezhim_ItemIndex=0\n"
                            "Form1_Top=114\n"
                            "vidnum_ItemIndex=0\n"
                            "Form1_Width=842\n"
                            "withcopy_Checked=0\n"
                            "showhlp_Checked=1\n"
                            "lastlist_Text=\n"
                            "preview_Checked=0\n"
                            "withsha_Checked=0\n"
                            "findings_Checked=1\n";

// Starts with an empty line, which is the blank line the store is expected to put before each list
// section that follows the main one. Every list editor gets its own section with Count=1 and a
// single empty Item0.
const char kListsDefault[] = "\n"
                             "[TApplication.Form1.literalist_Lines]\n"
                             "Count=1\n"
                             "Item0=\n"
                             "\n"
                             "[TApplication.Form1.oborotlist_Lines]\n"
                             "Count=1\n"
                             "Item0=\n"
                             "\n"
                             "[TApplication.Form1.passlist_Lines]\n"
                             "Count=1\n"
                             "Item0=\n";

// The expected bytes of a save of default fields where no file exists yet, and again on a second
// save over that same file.
QByteArray FirstClose()
{
    return Crlf(QByteArray(kMainDefault) + kListsDefault);
}

// Builds a UTF-16 file with its byte-order mark from UTF-8 text, one QChar (a UTF-16 code unit) at
// a time. Characters outside the BMP therefore come out as their two surrogate units. Example:
// U+0414 gives bytes 14 04 little-endian and 04 14 big-endian.
QByteArray Utf16(const QByteArray& utf8, bool bigEndian)
{
    const QString text = QString::fromUtf8(utf8);
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

// A failed open returns a sentinel instead of an empty array, so a missing file never matches an
// expected empty content in a byte comparison.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// On failure QVERIFY and QCOMPARE return from this helper only. The failure is recorded, but the
// calling test goes on past the call.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Reads a value back by the kind the host reports. Check states and whole numbers both go through
// wholeNumber, so a check box comes back as the int 0 or 1, matching rows that expect QVariant(1).
// Kind::None gives an invalid QVariant, which equals none of the expected values in the data rows.
QVariant ReadBack(const PropertyHost& host, const QString& control, const QString& property)
{
    switch (host.propertyKind(control, property)) {
    case PropertyHost::Kind::Text:
        return host.text(control, property);
    case PropertyHost::Kind::Lines:
        return host.lines(control, property);
    case PropertyHost::Kind::CheckState:
    case PropertyHost::Kind::WholeNumber:
        return host.wholeNumber(control, property);
    case PropertyHost::Kind::None:
        break;
    }
    return QVariant();
}

// A host whose `list` field cannot take a value.
class FailingHost : public JobFieldsPropertyHost {
public:
    using JobFieldsPropertyHost::JobFieldsPropertyHost;
    // Only the "list" control throws. Every other control falls through to the real host, so a
    // restore that stops here still shows which entries came before it.
    void setText(const QString& control, const QString& property, const QString& value) override
    {
        if (control == QLatin1String("list"))
            throw std::runtime_error("cannot apply");
        JobFieldsPropertyHost::setText(control, property, value);
    }
};

} // namespace

// QtTest calls init before, and cleanup after, every test function and every data row. Each case
// therefore starts in a fresh empty temporary folder, with m_ini naming a settings file that does
// not exist yet.
class TestSettings : public QObject {
    Q_OBJECT

private:
    // Owned here, created in init and deleted in cleanup. Deleting it removes the folder together
    // with everything a test left in it.
    QTemporaryDir* m_dir = nullptr;
    QString m_ini;

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_ini = m_dir->filePath(QStringLiteral("foliant.ini"));
    }
    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    // Restoring with no file must neither change the fields nor create the file. Only the save
    // creates it.
    void firstCloseWritesTheDesignFile()
    {
        JobFields fields;
        JobFieldsPropertyHost host(fields);
        IniPropStorage store(m_ini);
        store.restore(host); // no file: nothing changes, nothing is created
        QVERIFY(!QFileInfo::exists(m_ini));
        QString error;
        // The error text is an out parameter. It is filled only to explain a failure, and is not
        // checked in this case.
        QVERIFY(store.save(host, &error));
        QCOMPARE(ReadAll(m_ini), FirstClose());
        // A second close over the file changes nothing.
        QVERIFY(store.save(host, &error));
        QCOMPARE(ReadAll(m_ini), FirstClose());
    }

    // Each value probes one rule: blanks and a tab around prefix (trimmed), quotation marks inside
    // delo (kept), viddoc and front (never written), non-default indexes, every flag flipped from
    // its default, and list lines with inner blanks and an empty middle line.
    void roundTrip()
    {
        JobFields saved;
        saved.prefix = QStringLiteral(" \tЦГА ");
        saved.viddoc = QStringLiteral("О");
        saved.fond = QStringLiteral("12");
        saved.Opic = QStringLiteral("3");
        saved.delo = QStringLiteral("\"45\"");
        saved.list = QStringLiteral("7");
        saved.ext = QStringLiteral("tif");
        saved.front = QStringLiteral("SCANS");
        saved.vidnum = 2;
        saved.razvorot = 1;
        saved.rezhim = 2;
        saved.isPrefix = saved.isViddoc = saved.isFond = saved.isOpic = saved.isDelo = false;
        saved.isRezhim = saved.addzero = saved.withcopy = true;
        saved.lzok = false;
        saved.passlist = QStringList{QStringLiteral("  5 7-9  ")};
        saved.literalist = QStringList{QStringLiteral("4 4"), QString(), QStringLiteral("8")};
        saved.oborotlist = QStringList{QStringLiteral("2")};
        JobFieldsPropertyHost savedHost(saved);
        // A negative left coordinate must survive the round trip unchanged.
        savedHost.geometry = QRect(-10, 20, 900, 600);
        savedHost.showhlp = false;
        QVERIFY(IniPropStorage(m_ini).save(savedHost));

        const QByteArray file = ReadAll(m_ini);
        QVERIFY(file.contains(Crlf("prefix_Text=ЦГА\n")));    // trimmed on save
        // List lines are written as they stand. Trimming happens only on read, as the passlist
        // comparison below shows.
        QVERIFY(file.contains(Crlf("Item0=  5 7-9  \n")));    // list lines as they stand
        QVERIFY(!file.contains("viddoc") && !file.contains("front"));

        JobFields restored;
        JobFieldsPropertyHost host(restored);
        IniPropStorage(m_ini).restore(host);
        QCOMPARE(restored.prefix, QStringLiteral("ЦГА"));
        // Comes back as the design value rather than the saved one, because no key was written for
        // it.
        QCOMPARE(restored.viddoc, QStringLiteral("Д"));      // not persisted
        QCOMPARE(restored.front, QStringLiteral("FRONT"));   // not persisted
        QCOMPARE(restored.fond, saved.fond);
        QCOMPARE(restored.Opic, saved.Opic);
        QCOMPARE(restored.delo, saved.delo); // its own quotation marks survive
        QCOMPARE(restored.list, saved.list);
        QCOMPARE(restored.ext, saved.ext);
        QCOMPARE(restored.vidnum, 2);
        QCOMPARE(restored.razvorot, 1);
        QCOMPARE(restored.rezhim, 2);
        QCOMPARE(restored.isPrefix, false);
        QCOMPARE(restored.isViddoc, false);
        QCOMPARE(restored.isFond, false);
        QCOMPARE(restored.isOpic, false);
        QCOMPARE(restored.isDelo, false);
        QCOMPARE(restored.isRezhim, true);
        QCOMPARE(restored.lzok, false);
        QCOMPARE(restored.addzero, true);
        QCOMPARE(restored.withcopy, true);
        QCOMPARE(restored.passlist, QStringList{QStringLiteral("5 7-9")}); // trimmed on read
        QCOMPARE(restored.literalist, saved.literalist);
        QCOMPARE(restored.oborotlist, saved.oborotlist);
        QCOMPARE(host.geometry, QRect(-10, 20, 900, 600));
        QCOMPARE(host.showhlp, false);
    }

    // Each row is a whole hand-written file, the control and property to read back, and the value
    // expected after restoring over default fields. Rows that expect JPG for ext rely on that
    // default, and show that the line was not applied.
    void handEditedRestore_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");

        const QString text = QStringLiteral("Text");
        const QString lines = QStringLiteral("Lines");
        // Returns the QTestData reference so each row can chain its columns with << on one
        // expression.
        const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
        row("other letter case") << Crlf("[tapplication.FORM1]\nPREFIX_TEXT=Абв\n") << "prefix" << text
                                 << QVariant(QStringLiteral("Абв"));
        row("blanks around key and value") << Crlf("  [TApplication.Form1]  \n\t fond_Text =  12 \t\n") << "fond"
                                           << text << QVariant(QStringLiteral("12"));
        row("LF line ends") << QByteArray("[TApplication.Form1]\nfond_Text=12\n") << "fond" << text
                            << QVariant(QStringLiteral("12"));
        // An empty value is applied as empty. It does not fall back to the default JPG.
        row("empty value is not the default") << Crlf("[TApplication.Form1]\next_Text=\n") << "ext" << text
                                              << QVariant(QString());
        row("double quotes stripped") << Crlf("[TApplication.Form1]\ndelo_Text=\"4 5\"\n") << "delo" << text
                                      << QVariant(QStringLiteral("4 5"));
        row("single quotes stripped") << Crlf("[TApplication.Form1]\ndelo_Text='4 5'\n") << "delo" << text
                                      << QVariant(QStringLiteral("4 5"));
        // Quotation marks are stripped only as a matching pair at both ends. Unlike marks leave
        // the value whole.
        row("unlike quotes kept") << Crlf("[TApplication.Form1]\ndelo_Text=\"4 5'\n") << "delo" << text
                                  << QVariant(QStringLiteral("\"4 5'"));
        // A one-character value whose only character is a quotation mark stays as it is.
        row("lone quote kept") << Crlf("[TApplication.Form1]\ndelo_Text=\"\n") << "delo" << text
                               << QVariant(QStringLiteral("\""));
        row("comment not read") << Crlf("[TApplication.Form1]\n;ext_Text=TIF\n") << "ext" << text
                                << QVariant(QStringLiteral("JPG"));
        row("key before any section not read") << Crlf("ext_Text=TIF\n[TApplication.Form1]\n") << "ext" << text
                                               << QVariant(QStringLiteral("JPG"));
        row("key of another section not read") << Crlf("[Other]\next_Text=TIF\n") << "ext" << text
                                               << QVariant(QStringLiteral("JPG"));
        row("viddoc not persisted") << Crlf("[TApplication.Form1]\nviddoc_Text=О\n") << "viddoc" << text
                                    << QVariant(QStringLiteral("Д"));
        row("front not persisted") << Crlf("[TApplication.Form1]\nfront_Text=SCANS\n") << "front" << text
                                   << QVariant(QStringLiteral("FRONT"));
        row("check state as number") << Crlf("[TApplication.Form1]\nisRezhim_Checked= 1 \n") << "isRezhim"
                                     << "Checked" << QVariant(1);
        // Any check state that does not parse as a number restores as unchecked (0).
        row("non-number check state unchecks") << Crlf("[TApplication.Form1]\nisPrefix_Checked=yes\n")
                                               << "isPrefix" << "Checked" << QVariant(0);
        // "4x" gives 0, not the leading 4: a partly numeric coordinate is not parsed up to the
        // first bad character.
        row("non-number coordinate is 0") << Crlf("[TApplication.Form1]\nForm1_Left=4x\n") << "Form1" << "Left"
                                          << QVariant(0);
        row("negative coordinate") << Crlf("[TApplication.Form1]\nForm1_Top=-20\n") << "Form1" << "Top"
                                   << QVariant(-20);
        row("index within the items") << Crlf("[TApplication.Form1]\nrezhim_ItemIndex=2\n") << "rezhim"
                                      << "ItemIndex" << QVariant(2);
        // Item1 is missing, so it restores as an empty line. Count decides how many lines there
        // are, and each item is trimmed.
        row("Count larger than the items")
            << Crlf("[TApplication.Form1.passlist_Lines]\nCount=3\nItem0= 4 5 \nItem2=9\n") << "passlist" << lines
            << QVariant(QStringList{QStringLiteral("4 5"), QString(), QStringLiteral("9")});
        // Count=0 applies nothing, so the editor keeps its design content, a single empty line.
        // The non-numeric Count in the next row behaves the same.
        row("Count=0 leaves the editor") << Crlf("[TApplication.Form1.passlist_Lines]\nCount=0\nItem0=4\n")
                                         << "passlist" << lines << QVariant(QStringList{QString()});
        row("Count not a number") << Crlf("[TApplication.Form1.passlist_Lines]\nCount=x\nItem0=4\n") << "passlist"
                                  << lines << QVariant(QStringList{QString()});
        // Section names and key names match regardless of letter case, the list sections included.
        row("list section in other letter case")
            << Crlf("[TAPPLICATION.FORM1.OBOROTLIST_LINES]\ncount=1\nitem0=2-5\n") << "oborotlist" << lines
            << QVariant(QStringList{QStringLiteral("2-5")});
        const QByteArray cyrillic = Crlf("[TApplication.Form1]\nprefix_Text=ГАРФ\n");
        // The same content must restore the same text whether the file carries a UTF-8, UTF-16LE
        // or UTF-16BE byte-order mark.
        row("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF") + cyrillic << "prefix" << text
                         << QVariant(QStringLiteral("ГАРФ"));
        row("UTF-16LE BOM") << Utf16(cyrillic, false) << "prefix" << text << QVariant(QStringLiteral("ГАРФ"));
        row("UTF-16BE BOM") << Utf16(cyrillic, true) << "prefix" << text << QVariant(QStringLiteral("ГАРФ"));
    }

    // Runs once per data row over a fresh folder, then checks the value through ReadBack.
    void handEditedRestore()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, control);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        WriteAll(m_ini, file);
        JobFields fields;
        JobFieldsPropertyHost host(fields);
        IniPropStorage(m_ini).restore(host);
        QCOMPARE(ReadBack(host, control, property), expected);
        // Restoring must leave the file byte for byte as written, whatever its encoding or
        // oddities.
        QCOMPARE(ReadAll(m_ini), file); // restoring never writes
    }

    // Each row pairs an existing file with the exact bytes a save of default fields must leave in
    // it.
    void handEditedSave_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("expected");

        // An empty file is written exactly like a missing one.
        QTest::newRow("empty file") << QByteArray() << FirstClose();
        // Comments, loose lines and foreign sections are kept. Keys lose the blanks around "=", a
        // run of empty lines shrinks to one, and every section gets one blank line before it. The
        // managed sections are appended at the end, and quoted values in foreign sections keep
        // their marks.
        QTest::newRow("comments and foreign sections kept")
            << Crlf("; written by hand\n[Other]\n  a =  1 \n; note\nloose line\n\n\n[Tail]\nb=\"q\"\n")
            << Crlf(QByteArray("; written by hand\n\n[Other]\na=1\n; note\nloose line\n\n[Tail]\nb=\"q\"\n\n")
                    + kMainDefault + kListsDefault);

        // The default main keys without their section header, and without showhlp, because the
        // file in this row already has that key.
        QByteArray otherKeys = QByteArray(kMainDefault).mid(int(qstrlen("[TApplication.Form1]\n")));
        otherKeys.replace("showhlp_Checked=1\n", "");
        // The existing section keeps its own letter case. The SHOWHLP_CHECKED key keeps its
        // spelling and place but takes the new value, and the unknown key "mine" stays. Missing
        // keys are appended at the section's end in default order, and the list sections go to the
        // end of the file.
        QTest::newRow("keys keep their place, new keys go to the end")
            << Crlf("[tapplication.form1]\nSHOWHLP_CHECKED=0\nmine=\"1\"\n[Other]\nx=1\n")
            << Crlf("[tapplication.form1]\nSHOWHLP_CHECKED=1\nmine=\"1\"\n" + otherKeys + "\n[Other]\nx=1\n"
                    + kListsDefault);
        // The old passlist section and its dotted subsection are removed and written anew at the
        // end. "passlist_Linesx" is a different name, so it stays as a foreign section.
        QTest::newRow("list sections go to the end, subsections dropped")
            << Crlf("[TApplication.Form1.passlist_Lines]\nCount=2\nItem0=1\nItem1=2\n"
                    "[TApplication.Form1.passlist_Lines.x]\nk=v\n"
                    "[TApplication.Form1.passlist_Linesx]\nk=v\n[Other]\nx=1\n")
            << Crlf(QByteArray("[TApplication.Form1.passlist_Linesx]\nk=v\n\n[Other]\nx=1\n\n") + kMainDefault
                    + kListsDefault);

        // The non-ASCII value makes the encoding visible in the bytes. The whole output must come
        // back in the encoding, and with the mark, of the file that was there.
        const QByteArray foreign = Crlf("[Other]\nx=Д\n");
        const QByteArray written = foreign + Crlf("\n") + FirstClose();
        QTest::newRow("UTF-8 BOM kept") << QByteArray("\xEF\xBB\xBF") + foreign
                                        << QByteArray("\xEF\xBB\xBF") + written;
        QTest::newRow("UTF-16LE BOM kept") << Utf16(foreign, false) << Utf16(written, false);
        QTest::newRow("UTF-16BE BOM kept") << Utf16(foreign, true) << Utf16(written, true);
    }

    void handEditedSave()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, expected);
        WriteAll(m_ini, file);
        JobFields fields;
        JobFieldsPropertyHost host(fields);
        QVERIFY(IniPropStorage(m_ini).save(host));
        QCOMPARE(ReadAll(m_ini), expected);
    }

    // Lists emptied to no lines at all write no section, and their old sections are removed from
    // the file. literalist still holds its one empty line, so its section stays.
    void editorWithoutLinesLeavesNoSection()
    {
        WriteAll(m_ini, FirstClose());
        JobFields fields;
        fields.passlist.clear(); // cleared by New
        fields.oborotlist.clear();
        JobFieldsPropertyHost host(fields);
        QVERIFY(IniPropStorage(m_ini).save(host));
        QCOMPARE(ReadAll(m_ini),
                 Crlf(QByteArray(kMainDefault) + "\n[TApplication.Form1.literalist_Lines]\nCount=1\nItem0=\n"));

        JobFields next;
        next.passlist = QStringList{QStringLiteral("design")};
        JobFieldsPropertyHost nextHost(next);
        // With no passlist section in the file, restore leaves the editor's current lines as they
        // are instead of clearing them.
        IniPropStorage(m_ini).restore(nextHost);
        QCOMPARE(next.passlist, QStringList{QStringLiteral("design")});
    }

    // Entries are applied in file order, and the first one that throws ends the restore. delo is
    // applied. list keeps its default "0" because its setter threw. lzok, which comes after it,
    // keeps its design value true.
    void errorWhileApplyingEndsRestore()
    {
        WriteAll(m_ini, Crlf("[TApplication.Form1]\ndelo_Text=5\nlist_Text=9\nlzok_Checked=0\n"));
        JobFields fields;
        FailingHost host(fields);
        IniPropStorage(m_ini).restore(host); // does not throw
        QCOMPARE(fields.delo, QStringLiteral("5")); // before the failing entry
        QCOMPARE(fields.list, QStringLiteral("0"));
        QCOMPARE(fields.lzok, true); // after it: design value
    }

    void unwritableFile_data()
    {
        QTest::addColumn<bool>("folderIsFile");
        QTest::newRow("a file where the working folder should be") << true;
        QTest::newRow("a folder where the settings file should be") << false;
    }

    // Two ways to make the target unwritable: a plain file named "work" where a folder of the path
    // should be, or a folder sitting at the settings file's own path with a file inside it.
    void unwritableFile()
    {
        QFETCH(bool, folderIsFile);
        const QString blocker = m_dir->filePath(folderIsFile ? QStringLiteral("work") : QStringLiteral("foliant.ini"));
        QString target;
        if (folderIsFile) {
            WriteAll(blocker, "keep me");
            target = blocker + QStringLiteral("/foliant.ini");
        } else {
            QVERIFY(QDir().mkpath(blocker));
            WriteAll(blocker + QStringLiteral("/inside"), "keep me");
            target = blocker;
        }
        JobFields fields;
        fields.prefix = QStringLiteral("ЦГА");
        JobFieldsPropertyHost host(fields);
        QString error;
        // The failure message must start with the fixed text and the absolute native path in «».
        QVERIFY(!IniPropStorage(target).save(host, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Не удалось сохранить настройки в файл «")
                                  + QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath())
                                  + QStringLiteral("»: ")),
                 qPrintable(error));
        // A failed save must not touch the fields in memory.
        QCOMPARE(fields.prefix, QStringLiteral("ЦГА"));
        QCOMPARE(ReadAll(folderIsFile ? blocker : blocker + QStringLiteral("/inside")), QByteArray("keep me"));
        // The folder must hold only the blocker: no temporary or half-written file may be left
        // behind. Hidden is included so that dot-files would also show.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QFileInfo(blocker).fileName()});
    }

    void fullDiskKeepsTheOldFile()
    {
#ifdef Q_OS_LINUX
        // The mount needs root. Without it the case is skipped rather than failed.
        const QString mountPoint = m_dir->filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(mountPoint));
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                        QStringLiteral("-o"), QStringLiteral("size=64k"),
                                                        QStringLiteral("tmpfs"), mountPoint})
            != 0)
            QSKIP("cannot mount a small tmpfs here (needs root): the full-disk case is not run");
        // Declared only after the mount succeeded, so every later exit, including a failed
        // QVERIFY's return, unmounts. It runs at function end, before cleanup deletes the
        // temporary folder around the mount point.
        struct Unmount {
            QString path;
            ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
        } unmount{mountPoint};

        const QString ini = mountPoint + QStringLiteral("/foliant.ini");
        const QByteArray old = FirstClose();
        // The old file is written first, while there is still room. The filler then takes every
        // free block.
        WriteAll(ini, old);
        QFile filler(mountPoint + QStringLiteral("/filler"));
        // Unbuffered, so each write reaches the file system at once and the loop ends at the first
        // short or failed write, not later at close.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();

        JobFields fields;
        fields.prefix = QStringLiteral("ЦГА");
        JobFieldsPropertyHost host(fields);
        QString error;
        QVERIFY(!IniPropStorage(ini).save(host, &error));
        QVERIFY2(error.contains(QStringLiteral("«") + ini + QStringLiteral("»")), qPrintable(error));
        // The old file must still hold its exact content after the failed save.
        QCOMPARE(ReadAll(ini), old);
        // Only the filler and the settings file may remain, so no partial or temporary copy was
        // left.
        QCOMPARE(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("filler"), QStringLiteral("foliant.ini")}));
#else
        QSKIP("the full-disk case needs a Linux tmpfs");
#endif
    }

    // A settings file that is not a regular file is never opened: a FIFO would block the start
    // for ever, a device would never end. Nothing is restored, a message names the file, and
    // the close does not write over it.
    void settingsFileThatIsNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to an endless device") << "link to /dev/zero";
        QTest::newRow("socket") << "socket";
    }

    // Each kind makes the settings path something other than a regular file before any restore or
    // save.
    void settingsFileThatIsNoFile()
    {
#ifdef Q_OS_UNIX
        QFETCH(QString, kind);
        const QByteArray path = QFile::encodeName(m_ini);
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == "socket") {
            QVERIFY(MakeSocketFile(path));
        } else {
            QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
        }

        JobFields fields;
        JobFieldsPropertyHost host(fields);
        QString error;
        // Restore must refuse, return false and name the file, instead of blocking on the FIFO or
        // reading endlessly.
        QVERIFY(!IniPropStorage(m_ini).restore(host, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Не удалось прочитать настройки из файла «")
                                  + QDir::toNativeSeparators(QFileInfo(m_ini).absoluteFilePath()) + QStringLiteral("»")),
                 qPrintable(error));
        // Nothing was applied, so the prefix still equals a fresh JobFields' value.
        QCOMPARE(fields.prefix, JobFields().prefix);

        fields.prefix = QStringLiteral("ЦГА");
        // The prefix is changed first so that a save, had it gone ahead, would have had new
        // content to write.
        QVERIFY(!IniPropStorage(m_ini).save(host, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Не удалось сохранить настройки в файл «")), qPrintable(error));
        // lstat does not follow links, so this checks that the path itself is still the FIFO,
        // socket or link and was not replaced by a regular file.
        struct stat st;
        QCOMPARE(::lstat(path.constData(), &st), 0);
        QVERIFY(kind == "fifo" ? S_ISFIFO(st.st_mode) : kind == "socket" ? S_ISSOCK(st.st_mode) : S_ISLNK(st.st_mode));
#else
        QSKIP("FIFOs, sockets and /dev/zero are POSIX");
#endif
    }

    // A folder that takes no new file (here: no free inode left) but a settings file that can
    // be written: the file is rewritten in place.
    void savedInPlaceWhenTheFolderTakesNoNewFile()
    {
#ifdef Q_OS_LINUX
        // Only 8 inodes, so after the settings file and a few fillers no new file can be created
        // in the folder.
        SmallTmpfs disk(m_dir->filePath(QStringLiteral("few-inodes")), QStringLiteral("size=1m,nr_inodes=8"));
        if (!disk.mounted)
            QSKIP("cannot mount a small tmpfs here (needs root)");
        const QString mountPoint = disk.path;
        const QString ini = mountPoint + QStringLiteral("/foliant.ini");
        WriteAll(ini, FirstClose() + Crlf("\n[Other]\nkept=1\n"));
        // Creates empty files until the first create fails. The cap of 100 only bounds the loop.
        for (int i = 0; i < 100; ++i) {
            QFile filler(mountPoint + QStringLiteral("/filler%1").arg(i));
            if (!filler.open(QIODevice::WriteOnly))
                break;
        }
        QFile probe(mountPoint + QStringLiteral("/probe"));
        // Confirms the precondition: a save that needs a new file, such as a temporary copy, would
        // fail here.
        QVERIFY2(!probe.open(QIODevice::WriteOnly), "every inode is taken");

        JobFields fields;
        fields.prefix = QStringLiteral("ЦГА");
        JobFieldsPropertyHost host(fields);
        QString error;
        // Must still succeed by rewriting the existing file in place. The error text is shown only
        // if it fails.
        QVERIFY2(IniPropStorage(ini).save(host, &error), qPrintable(error));
        const QByteArray saved = ReadAll(ini);
        QVERIFY(saved.contains("prefix_Text=" + QStringLiteral("ЦГА").toUtf8() + "\r\n"));
        // The foreign section must survive the in-place rewrite.
        QVERIFY(saved.contains(Crlf("[Other]\nkept=1\n")));
        // No file whose name contains "part" may be left in the folder after the save.
        QVERIFY(!QDir(mountPoint).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).contains(QLatin1String("part")));
#else
        QSKIP("needs a Linux tmpfs");
#endif
    }

    // A U+FEFF that is no byte-order mark (after a blank) at a line's start is dropped with the
    // blanks: kept, it would be written at the start of the file and read as a mark next time.
    void strayByteOrderMarkIsABlank()
    {
        IniFile ini;
        // The mark bytes come after a leading blank, so they are not at byte 0 of the file.
        ini.parse(QByteArray(" \xEF\xBB\xBF[S]\r\nk=v\r\n"));
        QCOMPARE(ini.value(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("v"));
        // The stray mark does not count as the file's leading byte-order mark.
        QCOMPARE(ini.encoding(), IniFile::Encoding::Utf8);
        // Written back without the mark or the blank before the section header.
        QCOMPARE(ini.toBytes(), QByteArray("[S]\r\nk=v\r\n"));
    }

    // Expected widget state after restoring onto a hand-built window. Its design state is checked,
    // index 1, empty text, one empty line and geometry 50,60 300x200.
    void widgetHost_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QRect>("geometry"); // empty: anywhere on the primary screen

        const QStringList design{QString()};
        // Key names match case-insensitively. The prefix value is trimmed. isRazvorot names a
        // label, which has no Checked value, so its key is not applied.
        QTest::newRow("values applied")
            << Crlf("[TApplication.Form1]\nISPREFIX_checked=0\nvidnum_ItemIndex=2\nprefix_Text= Абв \n"
                    "isRazvorot_Checked=0\nForm1_Left=70\nForm1_Top=80\nForm1_Width=320\nForm1_Height=210\n"
                    "[TApplication.Form1.passlist_Lines]\nCount=1\nItem0=1 2\n")
            << false << 2 << QStringLiteral("Абв") << QStringList{QStringLiteral("1 2")} << QRect(70, 80, 320, 210);
        // An out-of-range index is not applied, so the combo box keeps index 1.
        QTest::newRow("index above the items keeps the design value")
            << Crlf("[TApplication.Form1]\nvidnum_ItemIndex=3\n") << true << 1 << QString() << design
            << QRect(50, 60, 300, 200);
        QTest::newRow("index -1 keeps the design value")
            << Crlf("[TApplication.Form1]\nvidnum_ItemIndex=-1\n") << true << 1 << QString() << design
            << QRect(50, 60, 300, 200);
        // A window only partly off screen is left where the file puts it.
        QTest::newRow("partly off the screen stays")
            << Crlf("[TApplication.Form1]\nForm1_Left=-120\nForm1_Top=10\n") << true << 1 << QString() << design
            << QRect(-120, 10, 300, 200);
        // A window placed entirely off every screen is moved onto the primary screen, keeping its
        // size, as the widgetHost check shows.
        QTest::newRow("far right and below: back on the primary screen")
            << Crlf("[TApplication.Form1]\nForm1_Left=20000\nForm1_Top=15000\n") << true << 1 << QString()
            << design << QRect();
        QTest::newRow("far left and above: back on the primary screen")
            << Crlf("[TApplication.Form1]\nForm1_Left=-5000\nForm1_Top=-400\n") << true << 1 << QString()
            << design << QRect();
        // Coordinates at the ends of the int range: adding the size would overflow.
        QTest::newRow("left at the lowest int: back on the primary screen")
            << Crlf("[TApplication.Form1]\nForm1_Left=-2147483648\n") << true << 1 << QString() << design << QRect();
        // Adding the width to 2147483647 would overflow int, so the off-screen test has to handle
        // these values without wrapping.
        QTest::newRow("left and top at the highest int: back on the primary screen")
            << Crlf("[TApplication.Form1]\nForm1_Left=2147483647\nForm1_Top=2147483647\n") << true << 1 << QString()
            << design << QRect();
    }

    void widgetHost()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, checked);
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QFETCH(QRect, geometry);

        // The controls are named like those in the settings file. The session list below decides
        // which of them the store reads and writes.
        QWidget window;
        window.setObjectName(QStringLiteral("Form1"));
        auto* isPrefix = new QCheckBox(&window);
        isPrefix->setObjectName(QStringLiteral("isPrefix"));
        isPrefix->setChecked(true);
        auto* vidnum = new QComboBox(&window);
        vidnum->setObjectName(QStringLiteral("vidnum"));
        vidnum->addItems(VidnumItems());
        vidnum->setCurrentIndex(1);
        auto* prefix = new QLineEdit(&window);
        prefix->setObjectName(QStringLiteral("prefix"));
        auto* isRazvorot = new QLabel(QStringLiteral("Вид разворота"), &window);
        isRazvorot->setObjectName(QStringLiteral("isRazvorot"));
        auto* passlist = new ListEditor(&window);
        passlist->setObjectName(QStringLiteral("passlist"));
        passlist->setLines({QString()});
        window.setGeometry(50, 60, 300, 200);

        WriteAll(m_ini, file);
        // Control and property pairs in the order they are saved. VIDNUM differs in case from the
        // widget's name, and Left, Top, Width and Height without a control name the window itself.
        // The expected output has no key for isRazvorot or result.
        const QString session = QStringLiteral("isPrefix.Checked;VIDNUM.ItemIndex;prefix.Text;isRazvorot.Checked;"
                                               "Left;Top;Width;Height;passlist.Lines;result.Text");
        WidgetPropertyHost host(&window);
        IniPropStorage(m_ini, session).restore(host);

        QCOMPARE(isPrefix->isChecked(), checked);
        QCOMPARE(vidnum->currentIndex(), index);
        QCOMPARE(prefix->text(), text);
        QCOMPARE(passlist->lines(), lines);
        const QRect placed(window.pos(), window.size());
        // An empty expected geometry marks the off-screen rows: the size must be kept and the
        // whole window must lie inside the primary screen's available area.
        if (geometry.isEmpty()) {
            QCOMPARE(window.size(), QSize(300, 200));
            QVERIFY2(QGuiApplication::primaryScreen()->availableGeometry().contains(placed),
                     qPrintable(QStringLiteral("placed at %1,%2").arg(placed.x()).arg(placed.y())));
        } else {
            QCOMPARE(placed, geometry);
        }

        // Saving takes the window's spelling of the names; the label leaves no key.
        const QString out = m_dir->filePath(QStringLiteral("out.ini"));
        // Saved into a separate file so that the expected bytes hold nothing left over from the
        // input file.
        QVERIFY(IniPropStorage(out, session).save(host));
        // Keys follow the session order and take the widgets' own spelling, with the window's
        // coordinates under Form1_. The passlist section follows after one blank line.
        const QByteArray expected = Crlf(QStringLiteral("[TApplication.Form1]\nisPrefix_Checked=%1\n"
                                                        "vidnum_ItemIndex=%2\nprefix_Text=%3\n"
                                                        "Form1_Left=%4\nForm1_Top=%5\nForm1_Width=%6\n"
                                                        "Form1_Height=%7\n")
                                             .arg(checked ? 1 : 0)
                                             .arg(index)
                                             .arg(text)
                                             .arg(placed.x())
                                             .arg(placed.y())
                                             .arg(placed.width())
                                             .arg(placed.height())
                                             .toUtf8())
                                  + Crlf("\n[TApplication.Form1.passlist_Lines]\nCount=1\nItem0="
                                         + lines.first().toUtf8() + "\n");
        QCOMPARE(ReadAll(out), expected);
    }
};

// Creates the application object and runs every private slot above as a test function.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
