// The queue window: a table opened from the main window lists its units with their states; a
// double click on a row loads that unit's fields into the main window and prepares it.

#include "statewait.h"
#include "foliantmain/dialogs.h"
#include "foliantmain/form1.h"
#include "foliantmain/queuewindow.h"
#include "sheets/sheetnames.h"
#include "planfixture.h"
#include "tablefixture.h"

#include <QDialog>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

// Drives the queue window through the main window TForm1. A table of units is written into a fresh
// WorkingFolder and opened, and its rows get states. A double click loads a row's fields and
// prepares the plan, a row's rename is undone from its journal, and files or folders dropped on
// the form either open the table, set the source folder or are refused. Each test swaps in a
// dialog answerer that records what dialogs show and resets it at the end, and waits on busy()
// before reading the model.
class TestQueueWindow : public QObject {
    Q_OBJECT
private slots:
    void doubleClickLoadsTheUnit();
    void undoOfARow();
    void droppedOnTheMainWindow_data();
    void droppedOnTheMainWindow();
};

void TestQueueWindow::doubleClickLoadsTheUnit()
{
    WorkingFolder work;
    // Unit 45 gets 3 scans and unit 46 gets 5; unit 47 gets none, which is why its state reads
    // «нет сканов».
    work.addScans(3, 2000, QStringLiteral("FRONT/45"));
    work.addScans(5, 2000, QStringLiteral("FRONT/46"));
    QStringList notices;
    // Every dialog is answered No and its title is noted; the list is expected to stay empty at
    // the end, so loading a row must ask nothing.
    SetDialogAnswerer([&notices](QDialog& dialog) {
        notices.append(dialog.windowTitle());
        return int(ResultNo);
    });
    // Below the header come three units and one row with only a second cell, which the window
    // keeps as its own line with that text in column 1 and no state.
    const TableRows rows{{QStringLiteral("Дело"), QStringLiteral("Фонд"), QStringLiteral("Опись"), QStringLiteral("Лист"),
                          QStringLiteral("Оборотные"), QStringLiteral("Заголовок")},
                         {"45", "12", "3", "1", "", QStringLiteral("Переписка")},
                         {"", QStringLiteral("Раздел 2")},
                         {"46", "12", "3", "4", "5", QStringLiteral("Приказы")},
                         {"47", "12", "3", "1", "", QStringLiteral("Отчёт")}};
    QFile table(QStringLiteral("units.xlsx"));
    QVERIFY(table.open(QIODevice::WriteOnly));
    table.write(TableOf(rows, QStringLiteral("xlsx")));
    table.close();

    TForm1 form;
    form.show();
    form.showQueue(QStringLiteral("units.xlsx"));
    QueueWindow* queue = form.queueWindow();
    QVERIFY(queue->isVisible());
    TRY_VERIFY(!queue->busy());
    const QStandardItemModel* model = queue->model();
    // Three units plus the section line give 4 rows; the header is not a row.
    QCOMPARE(model->rowCount(), 4);
    QStringList states;
    for (int i = 0; i < model->rowCount(); ++i)
        states.append(model->index(i, 0).data().toString() + ' ' + model->index(i, 6).data().toString());
    QCOMPARE(states, (QStringList{"2 готово", "3 ", "4 готово", "5 нет сканов"}));
    QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("Раздел 2"));

    auto* view = queue->findChild<QTableView*>(QStringLiteral("units"));
    QVERIFY(view);
    // Row 2 is unit 46, the one with 5 scans and back sheet 5.
    const QRect cell = view->visualRect(model->index(2, 2));
    // A click first selects the row, so the double click lands on a current row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());

    const JobFields fields = form.jobFields();
    QCOMPARE(fields.delo, QStringLiteral("46"));
    QCOMPARE(fields.fond, QStringLiteral("12"));
    QCOMPARE(fields.Opic, QStringLiteral("3"));
    QCOMPARE(fields.list, QStringLiteral("4"));
    QCOMPARE(fields.oborotlist, QStringList{QStringLiteral("5")});
    // The source folder becomes the one holding unit 46's scans.
    QCOMPARE(fields.front, QStringLiteral("FRONT/46"));
    // ...and the main window prepared it: its five scans are the plan.
    QCOMPARE(form.plan().entries.size(), 5);
    QVERIFY(form.plan().entries.first().source.startsWith(QStringLiteral("FRONT/46")));
    QCOMPARE(notices, QStringList());
    SetDialogAnswerer({});
}

void TestQueueWindow::undoOfARow()
{
    // Two units renamed one after the other: the first is undone from its row, from the journal
    // kept under its name; the second stays renamed.
    WorkingFolder work;
    work.addScans(3, 2000, QStringLiteral("FRONT/45"));
    work.addScans(4, 2000, QStringLiteral("FRONT/46"));
    QFile table(QStringLiteral("units.csv"));
    QVERIFY(table.open(QIODevice::WriteOnly));
    // Semicolon-separated with CRLF line ends; both units share fond 7 and opis 1.
    table.write("Дело;Фонд;Опись\r\n45;7;1\r\n46;7;1\r\n");
    table.close();
    TForm1 form;
    QueueWindow* queue = form.queueWindow();
    // Opened without showing the window, with the form's current fields as the base for each unit.
    QVERIFY(queue->openTable(QStringLiteral("units.csv"), form.jobFields()));
    TRY_VERIFY(!queue->busy());
    for (int line : {0, 1}) {
        const JobFields fields = queue->unitFields(line);
        // Each unit is prepared and renamed directly, the callback answering false, so each leaves
        // its own journal under its name.
        const RenameResult result = RenamePlan(Prepare(fields).plan, BuildNameStem(fields), true, [] { return false; });
        QCOMPARE(result.kind, RenameResult::Succeeded);
    }
    QStringList questions;
    // Both the undo question and the outcome are answered Yes and their message texts recorded.
    SetDialogAnswerer([&questions](QDialog& dialog) {
        questions.append(dialog.findChild<QLabel*>(QStringLiteral("message"))->text());
        return int(ResultYes);
    });
    auto* view = queue->findChild<QTableView*>(QStringLiteral("units"));
    view->setCurrentIndex(queue->model()->index(0, 0));
    queue->findChild<QPushButton*>(QStringLiteral("undoUnit"))->click();
    TRY_VERIFY(!queue->busy());
    SetDialogAnswerer({});
    QCOMPARE(questions.size(), 2); // the question, then the outcome
    QVERIFY2(questions.last().startsWith(QStringLiteral("Переименование отменено (файлов: 3)")), qPrintable(questions.last()));
    // Unit 45's 3 scans are back in its source folder, while unit 46's folder stays empty because
    // only row 0 was undone.
    QCOMPARE(QDir(QStringLiteral("FRONT/45")).entryList(QDir::Files).size(), 3);
    QCOMPARE(QDir(QStringLiteral("FRONT/46")).entryList(QDir::Files).size(), 0);
    // The undone row's state returns to «готово».
    QCOMPARE(queue->model()->index(0, 6).data().toString(), QStringLiteral("готово"));
}

void TestQueueWindow::droppedOnTheMainWindow_data()
{
    QTest::addColumn<QString>("name");      // what is dropped, in the working folder
    QTest::addColumn<QByteArray>("content"); // a file's bytes; null: a folder
    QTest::addColumn<int>("units");          // rows in the queue window; -1: the window stays closed
    QTest::addColumn<QString>("notice");     // the start of the message shown, if any
    QTest::addColumn<QString>("front");      // the source-folder field afterwards; empty: unchanged

    const TableRows rows{{QStringLiteral("Дело"), QStringLiteral("Фонд")}, {"45", "7"}, {"46", "7"}};
    QTest::newRow("csv") << "units.csv" << TableOf(rows, QStringLiteral("csv")) << 2 << "" << "";
    // An upper-case extension is still taken as a table.
    QTest::newRow("xlsx") << "Units.XLSX" << TableOf(rows, QStringLiteral("xlsx")) << 2 << "" << "";
    QTest::newRow("ods") << "units.ods" << TableOf(rows, QStringLiteral("ods")) << 2 << "" << "";
    // Eight fixed bytes padded with 504 zeros, 512 in all; the window opens with no rows and one
    // notice naming the table.
    QTest::newRow("old xls refused") << "units.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1").append(504, '\0')
                                     << 0 << QStringLiteral("Таблица «") << "";
    // A dropped folder opens no window and becomes the source-folder field.
    QTest::newRow("folder") << "SCANS" << QByteArray() << -1 << "" << "SCANS";
    // A picture file is refused at drag enter, so neither event is accepted.
    QTest::newRow("other file") << "IMG_1.JPG" << QByteArray("\xFF\xD8\xFF") << -1 << "" << "";
}

void TestQueueWindow::droppedOnTheMainWindow()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, units);
    QFETCH(QString, notice);
    QFETCH(QString, front);

    WorkingFolder work;
    // A null content marks a folder row; every other row writes a file.
    if (content.isNull()) {
        QVERIFY(QDir().mkpath(name));
    } else {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QStringList notices;
    SetDialogAnswerer([&notices](QDialog& dialog) {
        const auto* message = dialog.findChild<QLabel*>(QStringLiteral("message"));
        notices.append(message ? message->text() : dialog.windowTitle());
        return int(ResultOk);
    });
    TForm1 form;
    form.show();
    // Kept so rows that must not touch the source folder can be checked against it.
    const QString typedFront = form.jobFields().front;

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QDir::current().absoluteFilePath(name))});
    const QPoint at = form.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared first so that an accepted event afterwards shows the form's own choice.
    enter.setAccepted(false);
    QApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(&form, &drop);
    QCOMPARE(enter.isAccepted(), name != QLatin1String("IMG_1.JPG"));
    QCOMPARE(drop.isAccepted(), enter.isAccepted());

    QueueWindow* queue = form.queueWindow();
    QCOMPARE(queue->isVisible(), units >= 0);
    TRY_VERIFY(!queue->busy());
    // qMax turns -1, the closed-window case, into 0 rows.
    QCOMPARE(queue->model()->rowCount(), qMax(units, 0));
    SetDialogAnswerer({});
    if (notice.isEmpty()) {
        QCOMPARE(notices, QStringList());
    } else {
        QCOMPARE(notices.size(), 1);
        // The notice must also name the three accepted extensions.
        QVERIFY2(notices.first().startsWith(notice) && notices.first().contains(QStringLiteral(".xlsx, .ods или .csv")),
                 qPrintable(notices.first()));
    }
    // An empty expected value means the field keeps what was typed before the drop.
    QCOMPARE(form.jobFields().front, front.isEmpty() ? typedFront : front);
}

QTEST_MAIN(TestQueueWindow)
#include "tst_queuewindow.moc"
