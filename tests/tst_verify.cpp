// verify reads an untrusted manifest: it never looks outside the unit's folder, never follows a
// link, and a name cannot forge a line of its report.

#include "apply/manifest.h"

#include <QCryptographicHash>
#include <QtTest>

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

} // namespace

class TestVerify : public QObject {
    Q_OBJECT
private slots:
    void untrustedManifest_data();
    void untrustedManifest();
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
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(root.path());
    QVERIFY(QDir().mkdir("U"));
    QVERIFY(QDir().mkdir("outside"));
    write("U/a.jpg", "scan a");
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
    QDir::setCurrent(previous);
}

QTEST_GUILESS_MAIN(TestVerify)
#include "tst_verify.moc"
