// verify reads an untrusted manifest: it never looks outside the unit's folder, never follows a
// link, and a name cannot forge a line of its report.

#include "apply/manifest.h"
#include "files/platform.h"
#include "plan/folderentries.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>

#include <cerrno>

namespace {

QString hashOf(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

void write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(data.size()));
}

// A temporary working folder, current while the object lives, holding the unit folder U with the
// scan a.jpg.
class UnitFolder {
public:
    UnitFolder() : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(m_root.path());
        QDir().mkdir("U");
        write("U/a.jpg", "scan a");
    }
    ~UnitFolder() { QDir::setCurrent(m_previous); }
    bool isValid() const { return m_root.isValid() && QFileInfo("U/a.jpg").isFile(); }

private:
    QTemporaryDir m_root;
    QString m_previous;
};

// The read a row fails: of the listing of U after `ListingFailsAt` entries, or at FaultPoint::Read
// of the file whose path ends in `ReadFailsOf`.
int ListingFailsAt = -1;
QString ReadFailsOf;

int failListing(const QString& folder, int entriesRead)
{
    return folder == QLatin1String("U") && entriesRead == ListingFailsAt ? EIO : 0;
}

int failRead(FaultPoint point, const QString& path)
{
    return point == FaultPoint::Read && !ReadFailsOf.isEmpty() && path.endsWith(ReadFailsOf) ? EIO : 0;
}

} // namespace

class TestVerify : public QObject {
    Q_OBJECT
private slots:
    void untrustedManifest_data();
    void untrustedManifest();
    void whatCannotBeReadIsAnError_data();
    void whatCannotBeReadIsAnError();
    void oneFileWrongAmongMany_data();
    void oneFileWrongAmongMany();
};

// Each manifest names the scan a.jpg of the unit U rightly, plus what the row adds. In the
// manifest text %A and %S stand for the hashes of a.jpg and of outside/s.txt, %OUT for the
// absolute path of outside/s.txt. `link` is a link U/<link> -> outside/s.txt made for the row.
void TestVerify::untrustedManifest_data()
{
    QTest::addColumn<QString>("extraLines");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("manifestIsLink");
    QTest::addColumn<QString>("extraFile");
    QTest::addColumn<QStringList>("report");

    const QString manifest = QDir::toNativeSeparators(QStringLiteral("U/U_sha256.txt"));
    const QString all = QStringLiteral("Все файлы (%1) совпадают с манифестом ") + manifest + QLatin1Char('.');
    const QString refused = QStringLiteral("Недопустимое имя в манифесте, не проверено: %1");
    QTest::newRow("a sound manifest") << QString() << QString() << false << QString() << QStringList{all.arg(1)};
    QTest::newRow("../ out of the folder")
        << "%S  ../outside/s.txt\n" << QString() << false << QString()
        << QStringList{refused.arg("../outside/s.txt (строка 2: имя с путём)")};
    QTest::newRow("absolute path")
        << "%S  %OUT\n" << QString() << false << QString()
        << QStringList{refused.arg("%OUT (строка 2: имя с путём)")};
    QTest::newRow("backslash, escaped as sha256sum does")
        << "\\%S  ..\\\\outside\\\\s.txt\n" << QString() << false << QString()
        << QStringList{refused.arg("..\\outside\\s.txt (строка 2: имя с путём)")};
    QTest::newRow("..") << "%S  ..\n" << QString() << false << QString()
                        << QStringList{refused.arg(".. (строка 2: имя «.» или «..»)")};
    QTest::newRow("a line break forging a line of the report")
        << "\\%A  a.jpg\\nВсе файлы (1) совпадают\n" << QString() << false << QString()
        << QStringList{refused.arg("a.jpg\\x0AВсе файлы (1) совпадают (строка 2: управляющий символ в имени)")};
    QTest::newRow("an escape sequence for the terminal")
        << "%A  a\x1b[2J.jpg\n" << QString() << false << QString()
        << QStringList{refused.arg("a\\x1B[2J.jpg (строка 2: управляющий символ в имени)")};
    QTest::newRow("a link to a file outside, with its right hash")
        << "%S  l.jpg\n" << "l.jpg" << false << QString()
        << QStringList{"Ссылка, а не файл, не проверена: l.jpg"};
    QTest::newRow("a manifest that is a link") << QString() << QString() << true << QString()
                                               << QStringList{"Манифест " + manifest + " — ссылка, а не файл: он не прочитан."};
    QTest::newRow("an extra file whose name holds a line break")
        << QString() << QString() << false << QStringLiteral("b\nВсе файлы.jpg")
        << QStringList{"Лишний файл: b\\x0AВсе файлы.jpg"};
}

void TestVerify::untrustedManifest()
{
    QFETCH(QString, extraLines);
    QFETCH(QString, link);
    QFETCH(bool, manifestIsLink);
    QFETCH(QString, extraFile);
    QFETCH(QStringList, report);

#ifdef Q_OS_WIN
    if (!link.isEmpty() || manifestIsLink || extraFile.contains(QLatin1Char('\n')))
        QSKIP("no such links or names on Windows");
#endif
    UnitFolder unit;
    QVERIFY(unit.isValid());
    QVERIFY(QDir().mkdir("outside"));
    write("outside/s.txt", "outside");
    const QString out = QFileInfo("outside/s.txt").absoluteFilePath();
    QString text = "%A  a.jpg\n" + extraLines;
    text.replace("%A", hashOf("scan a")).replace("%S", hashOf("outside")).replace("%OUT", out);
    if (manifestIsLink) {
        write("outside/U_sha256.txt", text.toUtf8());
        QVERIFY(QFile::link(QFileInfo("outside/U_sha256.txt").absoluteFilePath(), "U/U_sha256.txt"));
    } else {
        write("U/U_sha256.txt", text.toUtf8());
    }
    if (!link.isEmpty())
        QVERIFY(QFile::link(out, "U/" + link));
    if (!extraFile.isEmpty())
        write("U/" + extraFile, "x");

    const VerifyResult result = VerifyFolder("U");
    QCOMPARE(result.ok(), report.first().startsWith(QStringLiteral("Все файлы")));
    for (QString& line : report)
        line.replace("%OUT", out);
    const QStringList lines = VerifyReport(result);
    QCOMPARE(lines, report);
    for (const QString& line : lines)
        QVERIFY(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
}

// U holds a.jpg and b.jpg, named by its manifest, and z.jpg that it does not name; what the row
// does goes wrong. Each is an error naming the file or folder and the reason: never a pass, never
// «Лишний файл» for the scans a failed read hid, never «Изменён» for a scan that was not read.
void TestVerify::whatCannotBeReadIsAnError_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("named"); // texts the one problem line holds

    const QString reason = qt_error_string(EIO);
    const QString manifest = QDir::toNativeSeparators(QStringLiteral("U/U_sha256.txt"));
    QTest::newRow("the listing fails after the first entry") << "listing 1" << QStringList{"«U»", reason};
    QTest::newRow("the listing fails after three entries") << "listing 3" << QStringList{"«U»", reason};
    QTest::newRow("the manifest cannot be read") << "read U_sha256.txt" << QStringList{manifest, reason};
    QTest::newRow("a scan cannot be read") << "read b.jpg" << QStringList{"Не прочитан, не проверен: b.jpg", reason};
    QTest::newRow("the manifest is a FIFO") << "fifo" << QStringList{manifest, NotRegularFileReason()};
    QTest::newRow("the manifest is larger than anything read back")
        << "huge" << QStringList{manifest, TooLargeToReadReason(ReadBackLimit)};
    QTest::newRow("two manifests of other names, no own one")
        << "two foreign" << QStringList{"V_sha256.txt", "W_sha256.txt", "несколько"};
}

void TestVerify::whatCannotBeReadIsAnError()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, named);
#ifdef Q_OS_WIN
    if (fault == QLatin1String("fifo"))
        QSKIP("no FIFOs on Windows");
#endif
    UnitFolder unit;
    QVERIFY(unit.isValid());
    write("U/b.jpg", "scan b");
    write("U/z.jpg", "not named");
    const QByteArray text = (hashOf("scan a") + "  a.jpg\n" + hashOf("scan b") + "  b.jpg\n").toUtf8();
    if (fault == QLatin1String("fifo")) {
        QCOMPARE(QProcess::execute("mkfifo", {"U/U_sha256.txt"}), 0);
    } else if (fault == QLatin1String("two foreign")) {
        write("U/V_sha256.txt", text);
        write("U/W_sha256.txt", (hashOf("other") + QStringLiteral("  a.jpg\n")).toUtf8());
    } else {
        write("U/U_sha256.txt", text);
    }
    if (fault == QLatin1String("huge")) {
        QFile manifest("U/U_sha256.txt");
        QVERIFY(manifest.resize(ReadBackLimit + 1)); // sparse: nothing is written
    }
    if (fault.startsWith(QLatin1String("listing "))) {
        ListingFailsAt = fault.mid(8).toInt();
        FolderReadFaultTestHook = &failListing;
    }
    if (fault.startsWith(QLatin1String("read "))) {
        ReadFailsOf = fault.mid(5);
        PlatformFaultTestHook = &failRead;
    }
    const VerifyResult result = VerifyFolder("U");
    FolderReadFaultTestHook = nullptr;
    PlatformFaultTestHook = nullptr;

    QVERIFY(!result.ok());
    const QStringList report = VerifyReport(result);
    QCOMPARE(report.size(), fault == QLatin1String("read b.jpg") ? 2 : 1); // and z.jpg is extra
    for (const QString& text : named)
        QVERIFY2(report.first().contains(text), qPrintable(report.first()));
    for (const QString& line : report) {
        QVERIFY2(!line.contains(QStringLiteral("совпадают")) && !line.contains(QStringLiteral("Изменён")),
                 qPrintable(line));
        QVERIFY2(!line.startsWith(QStringLiteral("Лишний файл")) || line.endsWith(QStringLiteral("z.jpg")),
                 qPrintable(line));
    }
}

// A unit of many scans, read a few at once: the one that cannot be read, or whose content changed,
// is reported under its own name and alone (the others pass), wherever it stands in the manifest.
void TestVerify::oneFileWrongAmongMany_data()
{
    QTest::addColumn<QString>("fault"); // "read": the read of the file fails; "changed": other bytes
    QTest::addColumn<int>("at");        // the file's place in the manifest

    for (const int at : {0, 157, 399}) {
        QTest::addRow("a read fails, file %d", at) << "read" << at;
        QTest::addRow("content changed, file %d", at) << "changed" << at;
    }
}

void TestVerify::oneFileWrongAmongMany()
{
    QFETCH(QString, fault);
    QFETCH(int, at);

    UnitFolder unit;
    QVERIFY(unit.isValid());
    QByteArray text = (hashOf("scan a") + "  a.jpg\n").toUtf8();
    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("s%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        const QByteArray data = "scan " + QByteArray::number(i);
        write("U/" + name, i == at && fault == QLatin1String("changed") ? data + " changed" : data);
        text += (hashOf(data) + "  " + name + "\n").toUtf8();
    }
    write("U/U_sha256.txt", text);
    const QString wrong = QStringLiteral("s%1.jpg").arg(at, 3, 10, QLatin1Char('0'));
    if (fault == QLatin1String("read")) {
        ReadFailsOf = "/" + wrong;
        PlatformFaultTestHook = &failRead;
    }
    const VerifyResult result = VerifyFolder("U");
    PlatformFaultTestHook = nullptr;
    ReadFailsOf.clear();

    QVERIFY(!result.ok());
    QCOMPARE(result.listed, 401);
    const QString expected = fault == QLatin1String("read")
        ? QStringLiteral("Не прочитан, не проверен: %1 (%2)").arg(wrong, qt_error_string(EIO))
        : QStringLiteral("Изменён: %1").arg(wrong);
    QCOMPARE(VerifyReport(result), QStringList{expected});
}

QTEST_GUILESS_MAIN(TestVerify)
#include "tst_verify.moc"
