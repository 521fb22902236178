// The queue window: a table opened from the main window lists its units with their states; a
// double click on a row loads that unit's fields into the main window and prepares it.

#include "foliantmain/dialogs.h"
#include "foliantmain/form1.h"
#include "foliantmain/queuewindow.h"
#include "sheets/sheetnames.h"
#include "planfixture.h"
#include "tablefixture.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

class TestQueueWindow : public QObject {
    Q_OBJECT
private slots:
    void doubleClickLoadsTheUnit();
    void undoOfARow();
};

void TestQueueWindow::doubleClickLoadsTheUnit()
{
    WorkingFolder work;
    work.addScans(3, 2000, QStringLiteral("FRONT/45"));
    work.addScans(5, 2000, QStringLiteral("FRONT/46"));
    QStringList notices;
    SetDialogAnswerer([&notices](QDialog& dialog) {
        notices.append(dialog.windowTitle());
        return int(ResultNo);
    });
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
    QTRY_VERIFY(!queue->busy());
    const QStandardItemModel* model = queue->model();
    QCOMPARE(model->rowCount(), 4);
    QStringList states;
    for (int i = 0; i < model->rowCount(); ++i)
        states.append(model->index(i, 0).data().toString() + ' ' + model->index(i, 6).data().toString());
    QCOMPARE(states, (QStringList{"2 готово", "3 ", "4 готово", "5 нет сканов"}));
    QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("Раздел 2"));

    auto* view = queue->findChild<QTableView*>(QStringLiteral("units"));
    QVERIFY(view);
    const QRect cell = view->visualRect(model->index(2, 2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());

    const JobFields fields = form.jobFields();
    QCOMPARE(fields.delo, QStringLiteral("46"));
    QCOMPARE(fields.fond, QStringLiteral("12"));
    QCOMPARE(fields.Opic, QStringLiteral("3"));
    QCOMPARE(fields.list, QStringLiteral("4"));
    QCOMPARE(fields.oborotlist, QStringList{QStringLiteral("5")});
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
    table.write("Дело;Фонд;Опись\r\n45;7;1\r\n46;7;1\r\n");
    table.close();
    TForm1 form;
    QueueWindow* queue = form.queueWindow();
    QVERIFY(queue->openTable(QStringLiteral("units.csv"), form.jobFields()));
    QTRY_VERIFY(!queue->busy());
    for (int line : {0, 1}) {
        const JobFields fields = queue->unitFields(line);
        const RenameResult result = RenamePlan(Prepare(fields).plan, BuildNameStem(fields), true, [] { return false; });
        QCOMPARE(result.kind, RenameResult::Succeeded);
    }
    QStringList questions;
    SetDialogAnswerer([&questions](QDialog& dialog) {
        questions.append(dialog.findChild<QLabel*>(QStringLiteral("message"))->text());
        return int(ResultYes);
    });
    auto* view = queue->findChild<QTableView*>(QStringLiteral("units"));
    view->setCurrentIndex(queue->model()->index(0, 0));
    queue->findChild<QPushButton*>(QStringLiteral("undoUnit"))->click();
    QTRY_VERIFY(!queue->busy());
    SetDialogAnswerer({});
    QCOMPARE(questions.size(), 2); // the question, then the outcome
    QVERIFY2(questions.last().startsWith(QStringLiteral("Переименование отменено (файлов: 3)")), qPrintable(questions.last()));
    QCOMPARE(QDir(QStringLiteral("FRONT/45")).entryList(QDir::Files).size(), 3);
    QCOMPARE(QDir(QStringLiteral("FRONT/46")).entryList(QDir::Files).size(), 0);
    QCOMPARE(queue->model()->index(0, 6).data().toString(), QStringLiteral("готово"));
}

QTEST_MAIN(TestQueueWindow)
#include "tst_queuewindow.moc"
