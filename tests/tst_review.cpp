// The checks as the window shows them: the flagged plan line marked with its reason as its
// hint, the summary line under the plan, the question before Rename, the «по» field and the
// preview panel with its saved state.

#include "statewait.h"
#include "windowkeys.h"
#include "planfixture.h"
#include "scanfixture.h"

#include "apply/renameplan.h"
#include "foliantmain/dialogs.h"
#include "foliantmain/filejob.h"
#include "foliantmain/form1.h"
#include "foliantmain/planreview.h"
#include "foliantmain/plantable.h"
#include "foliantmain/scanpreview.h"
#include "foliantmain/jobtexts.h"
#include "plan/findings.h"
#include "plan/prepare.h"
#include "plan/scanfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Holds the first scan a check opens until the test lets it go; counts every open.
QSemaphore checkEntered;
QSemaphore checkGate;
std::atomic<int> scanOpens{0};
std::atomic<bool> holdFirstOpen{false};

void NoteScanOpen(const QString&)
{
    if (scanOpens++ == 0 && holdFirstOpen) {
        checkEntered.release();
        checkGate.acquire();
    }
}

} // namespace

class TestReview : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cleanUnitShowsNoWarning();
    void flaggedLineAndSummary();
    void questionBeforeRename_data();
    void questionBeforeRename();
    void warningsFollowTheFields();
    void previewPanel();
    void findingsList();
    void editDropsRunningCheck();
    void orderEditJudgedFromReadings_data();
    void orderEditJudgedFromReadings();
    void orderEditAsFreshPrepare_data();
    void orderEditAsFreshPrepare();
    void renameSeesChangedScans_data();
    void renameSeesChangedScans();

private:
    template <class T = QWidget>
    T* control(const char* name) const { return form->findChild<T*>(QString::fromLatin1(name)); }
    PlanTable* table() const { return control<PlanTable>("Table"); }
    QLabel* summary() const { return control<QLabel>("summary"); }
    void prepareUnit(bool duplicate);

    std::unique_ptr<WorkingFolder> folder;
    std::unique_ptr<TForm1> form;
    QStringList shown; // messages of the dialogs, in order
    int answer = ResultYes;
};

void TestReview::init()
{
    folder = std::make_unique<WorkingFolder>();
    shown.clear();
    answer = ResultYes;
    SetDialogAnswerer([this](QDialog& dialog) {
        auto* text = dialog.findChild<QLabel*>("message");
        shown.append(text ? text->text() : QString());
        return dialog.findChildren<QPushButton*>().size() == 2 ? answer : int(ResultOk);
    });
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), StateWaitMs));
}

void TestReview::cleanup()
{
    // A test that failed while a check was held lets it go before the window waits for it.
    checkGate.release(1000);
    form.reset();
    ScanOpenTestHook = nullptr;
    holdFirstOpen = false;
    checkEntered.acquire(checkEntered.available());
    checkGate.acquire(checkGate.available());
    SetDialogAnswerer(nullptr);
    folder.reset();
}

// Four scans (sheets 0 to 2 and ЛЗ) of the unit АРХ_Д_12_3_45; the third one, when asked,
// a copy of the second.
void TestReview::prepareUnit(bool duplicate)
{
    folder->addScans(4, 3000);
    if (duplicate) {
        QVERIFY(QFile::remove("FRONT/IMG_3.JPG"));
        QVERIFY(QFile::copy("FRONT/IMG_2.JPG", "FRONT/IMG_3.JPG"));
    }
    control<QLineEdit>("prefix")->setText("АРХ");
    control<QLineEdit>("fond")->setText("12");
    control<QLineEdit>("Opic")->setText("3");
    control<QLineEdit>("delo")->setText("45");
    form->creatorClick();
    QVERIFY(shown.isEmpty());
    // The scans are checked off the window's thread; their warnings fill in.
    TRY_VERIFY(!form->planReview()->checking());
}

void TestReview::cleanUnitShowsNoWarning()
{
    control<QLineEdit>("lastlist")->setText("2");
    prepareUnit(false);
    QVERIFY(table()->lineMarks().isEmpty());
    QVERIFY(summary()->isVisible());
    QVERIFY(summary()->text().contains("предупреждений нет"));
    // Rename asks only its own question.
    answer = ResultNo;
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.first().startsWith("Вы хорошо подумали?\n\nБудет перенесено: 4 скана"));
    QVERIFY(shown.first().endsWith("Проверка предупреждений не нашла."));
}

void TestReview::flaggedLineAndSummary()
{
    // Before a plan: the summary row is there, empty; the plan view has the height it keeps.
    QVERIFY(summary()->isVisible());
    QCOMPARE(summary()->text(), QString());
    QCOMPARE(table()->geometry(), QRect(7, 231, 828, 229));

    prepareUnit(true);
    const QString reason = QStringLiteral("«%1»: точная копия файла «%2» — страница отсканирована дважды")
                               .arg(QDir::toNativeSeparators("FRONT/IMG_3.JPG"), QDir::toNativeSeparators("FRONT/IMG_2.JPG"));
    QCOMPARE(table()->lineMarks().keys(), QList<int>{2});
    QCOMPARE(table()->lineMarks().value(2), reason);

    // The summary takes one line of the plan view's height, the progress bar keeps its place.
    const QString outFolder = QDir::toNativeSeparators(QDir::current().absoluteFilePath("АРХ_Д_12_3_45"));
    // (A long folder gives way in its middle when the row is short of room.)
    const QString summaryStart = QStringLiteral("Сканов: 4 · 11,7 КБ · листы 0–2 и ЛЗ · предупреждений: 1 · в папку ");
    const QString summaryText = summary()->text();
    QVERIFY2(summaryText == summaryStart + outFolder
                 || (summaryText.startsWith(summaryStart) && summaryText.contains(QChar(0x2026))
                     && summaryText.endsWith(QStringLiteral("АРХ_Д_12_3_45"))),
             qPrintable(summaryText));
    QCOMPARE(summary()->y(), 462);
    // The findings list sits between the plan and the summary.
    const QRect list = control("findingsList")->geometry();
    QCOMPARE(table()->geometry().top(), 231);
    QCOMPARE(list.top(), table()->geometry().bottom() + 3);
    QCOMPARE(list.bottom() + 3, summary()->y());
    QCOMPARE(control("ProgressBar1")->geometry(), QRect(7, 486, 828, 17));

    // The hint over the flagged line is its reason; over another line, the view's own hint.
    auto hintAt = [this](int line) {
        const QPoint inView(40, table()->lineRect(line).center().y()); // in the viewport
        QHelpEvent event(QEvent::ToolTip, inView, table()->viewport()->mapToGlobal(inView));
        QApplication::sendEvent(table()->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(hintAt(2), reason);
    QCOMPARE(hintAt(1), table()->toolTip());
    QToolTip::hideText();

    // New clears the plan: the marks and the summary go with it, and «по» with the unit's fields.
    control<QLineEdit>("lastlist")->setText("2");
    QTest::mouseClick(control<QPushButton>("clean"), Qt::LeftButton);
    QCOMPARE(control<QLineEdit>("lastlist")->text(), QString());
    QVERIFY(table()->lineMarks().isEmpty());
    QCOMPARE(summary()->text(), QString());
    QVERIFY(control("findingsList")->isHidden());
    QCOMPARE(table()->geometry(), QRect(7, 231, 828, 229));
}

void TestReview::questionBeforeRename_data()
{
    QTest::addColumn<int>("answerGiven");
    QTest::addColumn<int>("moved");
    QTest::newRow("Нет: nothing moves") << int(ResultNo) << 0;
    QTest::newRow("closed: nothing moves") << int(ResultClosed) << 0;
    QTest::newRow("Да: renamed") << int(ResultYes) << 4;
}

void TestReview::questionBeforeRename()
{
    QFETCH(int, answerGiven);
    QFETCH(int, moved);

    control<QLineEdit>("lastlist")->setText("3"); // one sheet more than the scans cover
    prepareUnit(true);
    answer = answerGiven;
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
    TRY_VERIFY(!form->planReview()->checking() && !form->fileJob()->isRunning());
    // One question: what will happen, then the warnings.
    QCOMPARE(shown.size(), moved ? 2 : 1);
    const QString first = shown.first();
    const QString outFolder = QDir::toNativeSeparators(QDir::current().absoluteFilePath("АРХ_Д_12_3_45"));
    QVERIFY2(first.startsWith(QStringLiteral("Вы хорошо подумали?\n\nБудет перенесено: 4 скана из «FRONT» в папку «%1»."
                                             " Рядом с ними будет записан лист-заверитель.\n\n"
                                             "Проверка нашла предупреждения (2):\n• ").arg(outFolder)),
             qPrintable(first));
    QVERIFY(first.contains("ожидается сканов: 5, найдено: 4"));
    QVERIFY(first.contains("точная копия"));
    QVERIFY(first.endsWith("Переименовать всё равно?"));
    QCOMPARE(int(QDir("АРХ_Д_12_3_45").entryList({"*.JPG"}, QDir::Files).size()), moved);
}

void TestReview::warningsFollowTheFields()
{
    prepareUnit(false);
    QVERIFY(summary()->text().contains("предупреждений нет"));
    // Typed after Prepare, «по» and the stem fields count at once.
    control<QLineEdit>("lastlist")->setText("4");
    QVERIFY2(summary()->text().startsWith("Сканов: 4 — не хватает 2 из 6 ожидаемых"), qPrintable(summary()->text()));
    QVERIFY(summary()->text().contains("предупреждений: 1 "));
    QVERIFY(summary()->toolTip().contains("ожидается сканов: 6, найдено: 4"));
    control<QLineEdit>("delo")->clear();
    QVERIFY(summary()->text().contains("предупреждений: 2 "));
    control<QCheckBox>("isDelo")->setChecked(false);
    control<QLineEdit>("lastlist")->setText("2");
    QVERIFY(summary()->text().contains("предупреждений нет"));

    // The output folder follows the stem; a long one gives way in its middle, within the line.
    control<QLineEdit>("prefix")->setText(QString(150, QChar(0x0416)));
    QVERIFY2(summary()->text().contains("в папку ") && summary()->text().contains(QChar(0x2026)),
             qPrintable(summary()->text()));
    QVERIFY2(summary()->text().endsWith("_Д_12_3"), qPrintable(summary()->text()));
    QVERIFY(summary()->fontMetrics().horizontalAdvance(summary()->text()) <= summary()->width());
}

void TestReview::previewPanel()
{
    // A scan the panel can show: a real picture, turned by nothing.
    folder->addScans(3, 3000);
    QImage picture(1200, 900, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    QVERIFY(picture.save("FRONT/IMG_2.JPG", "JPG"));
    control<QLineEdit>("fond")->setText("1");
    control<QLineEdit>("Opic")->setText("1");
    control<QLineEdit>("delo")->setText("1");

    auto* preview = control<QCheckBox>("preview");
    auto* panel = control<ScanPreview>("previewPanel");
    QVERIFY(preview->isVisible() && panel->isHidden()); // no plan: the switch, no panel
    form->creatorClick();
    QVERIFY(preview->isVisible());
    QVERIFY(!preview->isChecked());
    QVERIFY(panel->isHidden());
    QCOMPARE(table()->width(), 828);

    QSignalSpy spy(panel, &ScanPreview::shown);
    preview->setChecked(true);
    QVERIFY(panel->isVisible());
    QVERIFY(table()->width() < 828 - 200);
    QCOMPARE(panel->geometry().right(), 834);
    QCOMPARE(panel->geometry().top(), table()->geometry().top());

    table()->setCaretLine(1);
    TRY_VERIFY(!spy.isEmpty());
    QVERIFY(spy.last().at(0).toString().endsWith("IMG_2.JPG"));
    const QImage shownPicture = panel->picture();
    QVERIFY(!shownPicture.isNull());
    QVERIFY(shownPicture.width() < 1200); // read at reduced scale, to fit the panel
    QCOMPARE(shownPicture.pixelColor(shownPicture.width() / 2, shownPicture.height() / 2).red() > 150, true);

    // The switch is kept in foliant.ini.
    QVERIFY(form->close());
    QFile ini("foliant.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("\r\npreview_Checked=1\r\n"));
    ini.close();
    form = std::make_unique<TForm1>();
    QVERIFY(form->findChild<QCheckBox*>("preview")->isChecked());
    // Still without a plan the panel stays hidden.
    QVERIFY(form->findChild<ScanPreview*>("previewPanel")->isHidden());
}

void TestReview::findingsList()
{
    // Read without hovering, whether or not the hints are on.
    control<QCheckBox>("showhlp")->setChecked(false);
    auto* list = control<QListWidget>("findingsList");
    auto* listSwitch = control<QCheckBox>("findings");
    QVERIFY(list->isHidden() && listSwitch->isVisible()); // no plan: no list
    control<QLineEdit>("lastlist")->setText("3");
    prepareUnit(true);
    QVERIFY(list->isVisible());
    QVERIFY(listSwitch->isChecked());
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    const QString duplicate = QStringLiteral("«%1»: точная копия файла «%2» — страница отсканирована дважды")
                                  .arg(QDir::toNativeSeparators("FRONT/IMG_3.JPG"), QDir::toNativeSeparators("FRONT/IMG_2.JPG"));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).contains("ожидается сканов: 5, найдено: 4"), qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), duplicate);
    // Whole lines in sight, between the plan and the summary; the summary keeps its count.
    QVERIFY(list->geometry().top() > table()->geometry().bottom());
    QVERIFY(list->geometry().bottom() < summary()->geometry().top());
    QVERIFY(list->visualItemRect(list->item(1)).bottom() < list->viewport()->height());
    QVERIFY(summary()->text().contains("предупреждений: 2 "));

    // Enter on a warning selects its plan line and shows that scan.
    QVERIFY(FocusForKeys(list));
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(table()->caretLine(), 2);
    QVERIFY(control<QCheckBox>("preview")->isChecked());
    QVERIFY(control<ScanPreview>("previewPanel")->isVisible());

    // Hidden, the plan gets its height back; the state is kept in foliant.ini.
    const int tableHeight = table()->height();
    listSwitch->setChecked(false);
    QVERIFY(list->isHidden());
    QVERIFY(table()->height() > tableHeight);
    QVERIFY(form->close());
    QFile ini("foliant.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("\r\nfindings_Checked=0\r\n"));
    ini.close();
    form = std::make_unique<TForm1>();
    QVERIFY(!form->findChild<QCheckBox*>("findings")->isChecked());
}

// A field the plan is made from typed while the scans are being checked: the check belongs to
// the old fields' plan. Its worker stops at the next scan, its outcome is never shown, and Rename
// checks the scans again before its question.
void TestReview::editDropsRunningCheck()
{
    folder->addScans(4, 3000);
    QVERIFY(QFile::remove("FRONT/IMG_3.JPG"));
    QVERIFY(QFile::copy("FRONT/IMG_2.JPG", "FRONT/IMG_3.JPG"));
    scanOpens = 0;
    holdFirstOpen = true;
    ScanOpenTestHook = &NoteScanOpen;
    form->creatorClick();
    QVERIFY(checkEntered.tryAcquire(1, StateWaitMs)); // the worker holds the first scan
    QVERIFY(form->planReview()->checking());
    QVERIFY(summary()->text().contains("проверяю сканы"));

    control<QLineEdit>("list")->setText("1");
    QVERIFY(!form->planReview()->checking());
    QVERIFY2(summary()->text().contains("сканы не проверены"), qPrintable(summary()->text()));
    checkGate.release();
    TRY_COMPARE(form->planReview()->checksRunning(), 0);
    QCOMPARE(scanOpens.load(), 1); // the scan in hand, no further one
    // The copy it would have found in the old plan is not shown as this plan's.
    QVERIFY(table()->lineMarks().isEmpty());
    QVERIFY(summary()->text().contains("сканы не проверены"));

    // Rename reads the scans again and asks once they are read; the window is not held meanwhile.
    answer = ResultNo;
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
    QVERIFY(form->planReview()->checking());
    TRY_COMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains("точная копия"), qPrintable(shown.first()));
    QCOMPARE(table()->lineMarks().keys(), QList<int>{2});
    QVERIFY(!summary()->text().contains("сканы не проверены"));
}

void TestReview::orderEditJudgedFromReadings_data()
{
    QTest::addColumn<bool>("whileChecking");
    QTest::newRow("after the check") << false;
    QTest::newRow("while the check runs") << true;
}

// An order edit numbers the same scans anew: the checks follow the new order (the copy is now the
// other scan of the two) from what was read, and no scan is read again for it. A check still
// reading the scans is not started afresh: it goes on and judges the edited plan.
void TestReview::orderEditJudgedFromReadings()
{
    QFETCH(bool, whileChecking);
    folder->addScans(4, 3000);
    QVERIFY(QFile::remove("FRONT/IMG_3.JPG"));
    QVERIFY(QFile::copy("FRONT/IMG_2.JPG", "FRONT/IMG_3.JPG"));
    control<QLineEdit>("fond")->setText("12");
    control<QLineEdit>("Opic")->setText("3");
    control<QLineEdit>("delo")->setText("45");
    scanOpens = 0;
    holdFirstOpen = whileChecking;
    ScanOpenTestHook = &NoteScanOpen;
    form->creatorClick();
    if (whileChecking) {
        QVERIFY(checkEntered.tryAcquire(1, StateWaitMs)); // the check holds the first scan
    } else {
        TRY_VERIFY(!form->planReview()->checking());
        QCOMPARE(table()->lineMarks().keys(), QList<int>{2});
    }
    const int opened = scanOpens.load();

    QVERIFY(FocusForKeys(table()));
    table()->setCaretLine(2);
    QTest::keyClick(table(), Qt::Key_Up, Qt::AltModifier); // IMG_3 before IMG_2
    QCoreApplication::sendPostedEvents();
    QCOMPARE(QFileInfo(form->plan().entries.at(1).source).fileName(), QString("IMG_3.JPG"));
    QCOMPARE(form->planReview()->checking(), whileChecking);
    if (!whileChecking)
        QCOMPARE(scanOpens.load(), opened);
    checkGate.release();
    TRY_VERIFY(!form->planReview()->checking());
    TRY_COMPARE(form->planReview()->checksRunning(), 0);
    const QString copy = QStringLiteral("%1: точная копия файла %2")
                             .arg(QStringLiteral("«%1»").arg(QDir::toNativeSeparators("FRONT/IMG_2.JPG")),
                                  QStringLiteral("«%1»").arg(QDir::toNativeSeparators("FRONT/IMG_3.JPG")));
    QCOMPARE(table()->lineMarks().keys(), QList<int>{2});
    QVERIFY2(table()->lineMarks().value(2).startsWith(copy), qPrintable(table()->lineMarks().value(2)));
}

void TestReview::orderEditAsFreshPrepare_data()
{
    // Steps, ';' between them: "2 up" (Alt+↑ on line 2), "1-2 down" (Alt+↓ on lines 1 to 2),
    // "undo" (Ctrl+Z), "natural" («Исходный порядок»), "3 out" (Del).
    QTest::addColumn<QString>("steps");
    QTest::newRow("the single page up among the spreads") << "4 up";
    QTest::newRow("the copy before the scan it copies") << "2 up";
    QTest::newRow("a block down past the empty scan") << "1-2 down; 1-2 down; 1-2 down";
    QTest::newRow("the certifying sheet's scan first") << "6 up; 5 up; 4 up; 3 up; 2 up; 1 up";
    QTest::newRow("moved, then undone") << "4 up; 3 up; undo";
    QTest::newRow("moved, then the natural order") << "4 up; 0 down; natural";
    QTest::newRow("one left out, then moved") << "3 out; 3 up";
}

// An order edit numbers the plan in memory and judges the scans from what was read: the plan, its
// marks and its warnings are those a fresh Prepare and a fresh check give for the same fields.
void TestReview::orderEditAsFreshPrepare()
{
    QFETCH(QString, steps);
    // Landscape spreads; a single page (portrait), an empty scan and a copy among them.
    folder->addScans(7, 3000);
    FakeScan single;
    single.width = 3000;
    single.height = 4000;
    single.tag = "single";
    QVERIFY(single.write("FRONT/IMG_5.JPG"));
    QVERIFY(QFile::remove("FRONT/IMG_3.JPG"));
    QVERIFY(QFile::copy("FRONT/IMG_2.JPG", "FRONT/IMG_3.JPG"));
    QFile empty("FRONT/IMG_6.JPG");
    QVERIFY(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
    empty.close();
    control<QLineEdit>("fond")->setText("12");
    control<QLineEdit>("Opic")->setText("3");
    control<QLineEdit>("delo")->setText("45");
    form->creatorClick();
    TRY_VERIFY(!form->planReview()->checking());

    QVERIFY(FocusForKeys(table()));
    for (const QString& step : steps.split(';')) {
        const QStringList words = step.simplified().split(' ');
        if (words.first() == "undo") {
            QTest::keyClick(table(), Qt::Key_Z, Qt::ControlModifier);
        } else if (words.first() == "natural") {
            table()->restoreNaturalOrder();
        } else {
            const QStringList lines = words.first().split('-');
            table()->selectLines(lines.first().toInt(), lines.last().toInt());
            if (words.last() == "out")
                QTest::keyClick(table(), Qt::Key_Delete);
            else
                QTest::keyClick(table(), words.last() == "up" ? Qt::Key_Up : Qt::Key_Down, Qt::AltModifier);
        }
        QCoreApplication::sendPostedEvents(); // numbered anew
    }
    TRY_VERIFY(!form->planReview()->checking());

    const JobFields fields = form->jobFields();
    const PrepareResult fresh = Prepare(fields);
    QCOMPARE(fresh.kind, PrepareResult::Done);
    const Plan& plan = form->plan();
    QCOMPARE(plan.viewLines(), fresh.plan.viewLines());
    QCOMPARE(table()->lineCount(), fresh.plan.viewLineCount() + int(fresh.plan.leftOut.size()));
    for (int i = 0; i < plan.entries.size(); ++i) {
        QCOMPARE(plan.entries.at(i).moved, fresh.plan.entries.at(i).moved);
        QCOMPARE(int(plan.entries.at(i).side), int(fresh.plan.entries.at(i).side));
        QCOMPARE(table()->lineText(i), fresh.plan.entries.at(i).line());
    }
    QCOMPARE(plan.leftOut, fresh.plan.leftOut);
    const Findings checked = CheckPlan(fresh.plan, fields);
    QCOMPARE(FindingLines(form->planReview()->findings()), FindingLines(checked));
    QList<int> flagged;
    for (const Finding& finding : checked) {
        if (finding.entry >= 0 && !flagged.contains(finding.entry))
            flagged.append(finding.entry);
    }
    std::sort(flagged.begin(), flagged.end());
    QList<int> marked = table()->lineMarks().keys();
    std::sort(marked.begin(), marked.end());
    QCOMPARE(marked, flagged);
}

void TestReview::renameSeesChangedScans_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("scansAfter"); // in the plan shown afterwards
    QTest::newRow("nothing changed") << "" << 4;
    QTest::newRow("scan removed") << "remove" << 3;
    QTest::newRow("scan added") << "add" << 5;
    QTest::newRow("scan resized") << "resize" << 4;
    QTest::newRow("scan retouched, same size") << "retouch" << 4;
    QTest::newRow("scan added while the question is open") << "add during question" << 5;
}

// Rename carries out the plan shown only while the folder holds the scans Prepare listed, with
// their sizes and times; then it does not read them again. A change since Prepare renames
// nothing, says so and plans again.
void TestReview::renameSeesChangedScans()
{
    QFETCH(QString, change);
    QFETCH(int, scansAfter);

    prepareUnit(false);
    const QString addScan = "FRONT/IMG_5.JPG";
    if (change == "remove") {
        QVERIFY(QFile::remove("FRONT/IMG_4.JPG"));
    } else if (change == "add") {
        QVERIFY(QFile::copy("FRONT/IMG_1.JPG", addScan));
    } else if (change == "resize") {
        QVERIFY(QFile("FRONT/IMG_2.JPG").resize(2000));
    } else if (change == "retouch") {
        QFile file("FRONT/IMG_2.JPG");
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    bool added = false;
    SetDialogAnswerer([&](QDialog& dialog) {
        auto* text = dialog.findChild<QLabel*>("message");
        shown.append(text ? text->text() : QString());
        const bool question = dialog.findChildren<QPushButton*>().size() == 2;
        if (question && change == "add during question" && !added)
            added = QFile::copy("FRONT/IMG_1.JPG", addScan);
        return question ? int(ResultYes) : int(ResultOk);
    });
    scanOpens = 0;
    ScanOpenTestHook = &NoteScanOpen;
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
    TRY_VERIFY(!form->planReview()->checking() && !form->fileJob()->isRunning());
    TRY_VERIFY(!form->planReview()->checking());

    const int renamed = int(QDir("АРХ_Д_12_3_45").entryList({"*.JPG"}, QDir::Files).size());
    if (change.isEmpty()) {
        // What Prepare checked still holds: no scan is read again before they are moved.
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.first().startsWith("Вы хорошо подумали?"));
        QCOMPARE(scanOpens.load(), 0);
        QCOMPARE(renamed, 4);
        return;
    }
    const int notice = change == "add during question" ? 1 : 0;
    QCOMPARE(shown.size(), notice + 1);
    if (notice)
        QVERIFY(shown.first().startsWith("Вы хорошо подумали?"));
    QCOMPARE(shown.at(notice), ScansChangedText("FRONT"));
    QCOMPARE(renamed, 0);
    QVERIFY(!QDir("АРХ_Д_12_3_45").exists());
    // The plan is made again from the folder as it is now, and its scans are read again.
    QVERIFY2(summary()->text().startsWith(QStringLiteral("Сканов: %1 ").arg(scansAfter)), qPrintable(summary()->text()));
    QCOMPARE(table()->lineText(0).section(" <=> ", 0, 0), QDir::toNativeSeparators("FRONT/IMG_1.JPG"));
    QVERIFY(scanOpens.load() > 0);
    QVERIFY(!form->planReview()->sourcesChanged());
}

QTEST_MAIN(TestReview)
#include "tst_review.moc"
