// The main window opens whole on the screen at twice the scale on a 1920 x 1080 display, at the
// design position or a restored one.

#include "statewait.h"
#include "foliantmain/form1.h"
#include "planfixture.h"

#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

class TestScreenFit : public QObject {
    Q_OBJECT
private slots:
    void wholeWindowOnScreen_data()
    {
        QTest::addColumn<QByteArray>("saved"); // foliant.ini; empty: none
        QTest::addColumn<int>("width"); // the client width to keep, as it fits; 0: any

        QTest::newRow("design position") << QByteArray() << 842;
        QTest::newRow("restored right of the screen")
            << QByteArray("[TApplication.Form1]\r\nForm1_Left=700\r\nForm1_Top=300\r\n") << 842;
        QTest::newRow("restored larger than the screen")
            << QByteArray("[TApplication.Form1]\r\nForm1_Left=10\r\nForm1_Top=10\r\nForm1_Width=1800\r\n"
                          "Form1_Height=1000\r\n")
            << 0;
    }

    void wholeWindowOnScreen()
    {
        QFETCH(QByteArray, saved);
        QFETCH(int, width);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        QSKIP("Qt 5's offscreen platform has one fixed screen and no screen configuration");
#endif

        WorkingFolder folder;
        if (!saved.isEmpty()) {
            QFile ini(QStringLiteral("foliant.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(saved);
        }
        TForm1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, StateWaitMs));
        QCoreApplication::processEvents();

        const QRect area = window.screen()->availableGeometry();
        QVERIFY2(area.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())
                                .arg(area.width())
                                .arg(area.height())));
        for (const char* name : {"help", "clean", "ProgressBar1", "creator"}) {
            auto* control = window.findChild<QWidget*>(QLatin1String(name));
            QVERIFY(control);
            const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
            QVERIFY2(area.contains(onScreen), name);
        }
        if (width > 0 && area.width() >= 1900 / 2)
            QCOMPARE(window.width(), width); // it fits: nothing is taken from it
        window.close();
    }
};

int main(int argc, char* argv[])
{
    // A 1920 x 1080 screen at twice the scale, windows with a frame.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({ "windowFrameMargins": true, "screens": [ { "name": "Desktop", "x": 0, "y": 0,
                "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })");
    file.close();
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 5 has no such screen configuration (the cases skip there): its builds keep their platform,
    // which in the Windows build is the only one linked.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toUtf8());
    qputenv("QT_SCALE_FACTOR", "2");
#endif
    QApplication app(argc, argv);
    TestScreenFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenfit.moc"
