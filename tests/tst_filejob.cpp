// The window's long file jobs: Rename runs off the window's thread (the window repaints and
// takes no input meanwhile), an unfinished Rename is offered for finishing or undoing, and the
// last Rename is undone from the plan view.

#include "statewait.h"
#include "windowkeys.h"
#include "apply/journal.h"
#include "apply/manifest.h"
#include "apply/outcome.h"
#include "files/platform.h"
#include "apply/undo.h"
#include "apply/renameplan.h"
#include "foliantmain/dialogs.h"
#include "foliantmain/filejob.h"
#include "foliantmain/jobtexts.h"
#include "foliantmain/planreview.h"
#include "foliantmain/form1.h"
#include "foliantmain/plantable.h"
#include "plan/folderentries.h"
#include "plan/prepare.h"
#include "planfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>

namespace {

const QString Stem = QStringLiteral("АРХ_Д_12_3_45");

struct Shown {
    QString message;
    QStringList buttons;
    int width = 0;
};

} // namespace

class TestFileJob : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void renameKeepsTheWindowAlive();
    void escStopsACopy();
    void closingAsksToStop();
    void progressText_data();
    void progressText();
    void scanCounts_data();
    void scanCounts();
    void unfinishedRenameOffered_data();
    void unfinishedRenameOffered();
    void undoLastRename_data();
    void undoLastRename();
    void stoppedUndoOffered();
    void focusKeptOverAJob();
    void prepareWarnsOfFilesOfTheUnit_data();
    void prepareWarnsOfFilesOfTheUnit();

private:
    void makeWindow();
    template <typename T>
    T* control(const char* name) const { return form->findChild<T*>(QLatin1String(name)); }
    void setStemFields() const;
    std::unique_ptr<TForm1> form;
    QList<Shown> shown;
    // Answers a dialog: by default "Да" to questions and OK to notices.
    std::function<int(const Shown&)> answer;
};

void TestFileJob::init()
{
    shown.clear();
    answer = nullptr;
    SetDialogAnswerer([this](QDialog& dialog) {
        Shown s;
        if (auto* text = dialog.findChild<QLabel*>("message"))
            s.message = text->text();
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            s.buttons << button->text();
        s.width = dialog.frameGeometry().width();
        shown.append(s);
        if (answer)
            return answer(s);
        return s.buttons.size() == 2 ? int(ResultYes) : int(ResultOk);
    });
}

void TestFileJob::cleanup()
{
    form.reset();
    SetDialogAnswerer(nullptr);
    FolderReadFaultTestHook = nullptr;
}

void TestFileJob::makeWindow()
{
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), StateWaitMs));
}

void TestFileJob::setStemFields() const
{
    control<QLineEdit>("prefix")->setText("АРХ");
    control<QLineEdit>("fond")->setText("12");
    control<QLineEdit>("Opic")->setText("3");
    control<QLineEdit>("delo")->setText("45");
}

void TestFileJob::renameKeepsTheWindowAlive()
{
    WorkingFolder folder;
    folder.addScans(150, 1 << 20);
    makeWindow();
    setStemFields();
    control<QCheckBox>("withcopy")->setChecked(true);
    control<QCheckBox>("withsha")->setChecked(true);
    form->creatorClick();
    TRY_VERIFY(!form->planReview()->checking());
    QCOMPARE(form->plan().entries.size(), 150);

    auto* bar = control<QProgressBar>("ProgressBar1");
    auto* stop = control<QPushButton>("stop");
    auto* clean = control<QPushButton>("clean");
    QVERIFY(stop->isHidden());
    // Rename returns at once: the files are done while the window's own loop runs.
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
    QVERIFY(form->fileJob()->isRunning());
    QCOMPARE(shown.size(), 1);
    // Only «Стоп» takes input, visibly: every other control is disabled.
    QVERIFY(stop->isVisible() && stop->isEnabled());
    QVERIFY(!clean->isEnabled() && !control<QLineEdit>("fond")->isEnabled());
    QVERIFY(stop->geometry().left() > bar->geometry().right());
    QTest::mouseClick(clean, Qt::LeftButton);
    QCOMPARE(shown.size(), 1);
    // The bar counts the files.
    TRY_VERIFY((bar->isTextVisible() && bar->text().contains(" из 150")) || !form->fileJob()->isRunning());
    TRY_VERIFY(!form->fileJob()->isRunning());

    // The outcome: one notice after the question, naming the count and the folder.
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown[1].message.startsWith(RenameSucceededMessage() + "\nСкопировано: 150 сканов в папку «"),
             qPrintable(shown[1].message));
    QCOMPARE(form->findChild<PlanTable*>("Table")->lineCount(), 0);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(QDir(Stem).entryList({"*.JPG"}, QDir::Files).size(), 150);
    QVERIFY(VerifyFolder(Stem).ok());
    // The job is done: the window takes input again.
    QVERIFY(stop->isHidden());
    QVERIFY(clean->isEnabled());
    QTest::mouseClick(clean, Qt::LeftButton);
    QVERIFY(shown.size() >= 3); // New asks (and may tell of its backup)
    QVERIFY(shown[2].message.startsWith(QStringLiteral("Будут очищены")));
}

// However a test ends: the worker held at a gate is let go and the test hooks are removed.
struct HooksOff {
    QSemaphore& gate;
    ~HooksOff()
    {
        gate.release(); // never leave the worker waiting
        PlatformCopyTestHook = nullptr;
        PlatformFaultTestHook = nullptr;
    }
};

// Holds the second copy of a job in hand until the test lets it go: Esc comes while a file is
// being copied, however fast the disk.
std::atomic<int> copiesInHand{0};
QSemaphore secondCopyGate;
void holdSecondCopy(CopyStage stage, const QString&)
{
    if (stage == CopyStage::DataWritten && ++copiesInHand == 2)
        secondCopyGate.acquire();
}

void TestFileJob::escStopsACopy()
{
    WorkingFolder folder;
    const int scans = 60;
    folder.addScans(scans, 64 << 10);
    copiesInHand = 0;
    PlatformCopyTestHook = holdSecondCopy;
    const HooksOff unhook{secondCopyGate};
    makeWindow();
    setStemFields();
    control<QCheckBox>("withcopy")->setChecked(true);
    form->creatorClick();
    TRY_VERIFY(!form->planReview()->checking());
    const QStringList frontBefore = QDir("FRONT").entryList(QDir::Files);

    QStringList stoppedButtons;
    answer = [&](const Shown& s) {
        if (s.buttons.size() == 3) {
            stoppedButtons = s.buttons;
            return ChoiceResult(2); // «Позже»
        }
        return s.buttons.size() == 2 ? int(ResultYes) : int(ResultOk);
    };
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
    QVERIFY(form->fileJob()->isRunning());
    // Esc while the second file is in hand.
    TRY_COMPARE(copiesInHand.load(), 2);
    QVERIFY(form->fileJob()->isRunning());
    QVERIFY(WindowActiveForKeys(form.get()));
    QTest::keyClick(form->focusWidget() ? form->focusWidget() : form.get(), Qt::Key_Escape);
    QVERIFY(form->fileJob()->stopRequested());
    secondCopyGate.release();
    TRY_VERIFY(!form->fileJob()->isRunning());
    TRY_COMPARE(shown.size(), 2);

    // The window says how far it got and offers to finish or undo; the safe answer is the default.
    const int copied = int(QDir(Stem).entryList({"*.JPG"}, QDir::Files).size());
    QCOMPARE(copied, 2); // the file in hand was finished, no other begun
    QVERIFY2(shown[1].message.startsWith(QStringLiteral("Переименование остановлено. Скопировано: %1 из %2 сканов;")
                                             .arg(copied).arg(scans)),
             qPrintable(shown[1].message));
    QCOMPARE(stoppedButtons, QStringList({"Завершить", "Отменить переименование", "Позже"}));
    // After «Позже» the summary line says that the run is unfinished.
    QVERIFY2(control<QLabel>("summary")->text().startsWith(
                 QStringLiteral("Не закончено: переименование дела «%1» (2 из 60 сканов на новых местах) · Сканов: 60").arg(Stem)),
             qPrintable(control<QLabel>("summary")->text()));
    // No part file, FRONT as it was.
    QCOMPARE(QDir(Stem).entryList(QDir::Files | QDir::Hidden).size(), copied);
    QCOMPARE(QDir("FRONT").entryList(QDir::Files), frontBefore);
    // The journal keeps the run: Prepare offers to finish or undo it, with the operator's buttons.
    Journal journal;
    int done = 0;
    QVERIFY(FindUnfinishedJournal(&journal, &done));
    QCOMPARE(done, copied);
    shown.clear();
    QTest::mouseClick(control<QPushButton>("creator"), Qt::LeftButton);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].buttons, QStringList({"Завершить переименование", "Отменить переименование", "Позже"}));
    // The question speaks of copies, and fits the window.
    QVERIFY2(shown[0].message.contains(QStringLiteral("скопировано %1 из %2 сканов").arg(copied).arg(scans)),
             qPrintable(shown[0].message));
    QVERIFY(shown[0].width <= form->frameGeometry().width());
}

void TestFileJob::closingAsksToStop()
{
    WorkingFolder folder;
    folder.addScans(60, 4 << 20);
    makeWindow();
    setStemFields();
    control<QCheckBox>("withcopy")->setChecked(true);
    form->creatorClick();
    TRY_VERIFY(!form->planReview()->checking());
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
    QVERIFY(form->fileJob()->isRunning());

    // The window stays while the files are in hand; «Да» stops the job, then it closes.
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown[1].message.startsWith(QStringLiteral("Идёт работа с файлами. Остановить её после текущего файла")),
             qPrintable(shown[1].message));
    TRY_VERIFY(!form->isVisible());
    QVERIFY(!form->fileJob()->isRunning());
    QCOMPARE(shown.size(), 2); // nothing more asked on the way out
    Journal journal;
    QVERIFY(FindUnfinishedJournal(&journal)); // finishable or undoable at the next start
    QVERIFY(QFileInfo::exists("foliant.ini")); // the fields were kept
}

void TestFileJob::progressText_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("files");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("doneBefore"); // by the stopped run now finished
    QTest::newRow("start") << 0 << 2000 << qint64(0) << "0 из 2000" << 0;
    QTest::newRow("pace not known yet") << 2 << 2000 << qint64(5000) << "2 из 2000" << 0;
    QTest::newRow("seconds") << 1000 << 2000 << qint64(20000) << "1000 из 2000, осталось около 20 с" << 0;
    QTest::newRow("minutes") << 1044 << 2000 << qint64(120000) << "1044 из 2000, осталось около 1 мин 50 с" << 0;
    QTest::newRow("hours") << 10 << 2000 << qint64(60000) << "10 из 2000, осталось около 3 ч 19 мин" << 0;
    QTest::newRow("done") << 2000 << 2000 << qint64(60000) << "2000 из 2000" << 0;
    // The 1000 scans of the earlier run pass at once: the pace is that of the 500 since.
    QTest::newRow("finishing a stopped run") << 1500 << 2000 << qint64(10000) << "1500 из 2000, осталось около 10 с"
                                             << 1000;
    QTest::newRow("finishing, pace not known yet") << 1002 << 2000 << qint64(5000) << "1002 из 2000" << 1000;
}

void TestFileJob::progressText()
{
    QFETCH(int, done);
    QFETCH(int, files);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, text);
    QFETCH(int, doneBefore);
    QCOMPARE(FileJob::progressText(done, files, elapsedMs, doneBefore), text);
}

void TestFileJob::scanCounts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("scans"); // «Перенесено: …»
    QTest::addColumn<QString>("ofScans"); // «… из …»
    QTest::newRow("1") << 1 << "1 скан" << "1 скана";
    QTest::newRow("3") << 3 << "3 скана" << "3 сканов";
    QTest::newRow("11") << 11 << "11 сканов" << "11 сканов";
    QTest::newRow("12") << 12 << "12 сканов" << "12 сканов";
    QTest::newRow("21") << 21 << "21 скан" << "21 скана";
    QTest::newRow("104") << 104 << "104 скана" << "104 сканов";
    QTest::newRow("2000") << 2000 << "2000 сканов" << "2000 сканов";
}

void TestFileJob::scanCounts()
{
    QFETCH(int, count);
    QFETCH(QString, scans);
    QFETCH(QString, ofScans);
    QCOMPARE(ScansText(count), scans);
    QCOMPARE(OfScansText(count), ofScans);
}

void TestFileJob::unfinishedRenameOffered_data()
{
    QTest::addColumn<int>("choice"); // index of the button, -1 Esc
    QTest::addColumn<QString>("outcome");
    QTest::newRow("Завершить") << 0 << RenameSucceededMessage() + "\nПеренесено: 3 скана в папку «";
    QTest::newRow("Отменить") << 1 << "Переименование отменено (файлов: 2).";
    QTest::newRow("Позже") << 2 << "";
    QTest::newRow("Esc") << -1 << "";
}

void TestFileJob::unfinishedRenameOffered()
{
    QFETCH(int, choice);
    QFETCH(QString, outcome);
    WorkingFolder folder;
    folder.addScans(3);
    Plan plan;
    QVERIFY(LeaveFailedRun(Stem, &plan));
    const QString blocked = TargetPath(Stem, plan.entries.at(1).newName); // the scan left to do

    answer = [choice](const Shown& s) {
        if (s.buttons.size() == 3)
            return choice < 0 ? int(ResultClosed) : ChoiceResult(choice);
        return s.buttons.size() == 2 ? int(ResultYes) : int(ResultOk);
    };
    // At start the window offers the unfinished run.
    makeWindow();
    TRY_VERIFY(!shown.isEmpty());
    QCOMPARE(shown[0].buttons, QStringList({"Завершить переименование", "Отменить переименование", "Позже"}));
    // In the operator's words: the unit, how many scans moved and are left; no plan lines, no
    // journal file.
    QVERIFY2(shown[0].message.startsWith(
                 "Прошлое переименование дела «АРХ_Д_12_3_45» не закончено: перенесено 2 из 3 сканов, осталось 1.")
                 && shown[0].message.contains("«Отменить переименование» — вернуть перенесённые сканы на прежние места.")
                 && !shown[0].message.contains("строк") && !shown[0].message.contains(JournalFileName()),
             qPrintable(shown[0].message));
    QVERIFY(shown[0].width <= form->frameGeometry().width());
    TRY_COMPARE(shown.size(), outcome.isEmpty() ? 1 : 2);
    TRY_VERIFY(!form->planReview()->checking() && !form->fileJob()->isRunning());
    if (!outcome.isEmpty())
        QVERIFY2(shown[1].message.startsWith(outcome), qPrintable(shown[1].message));

    const int front = int(QDir("FRONT").entryList(QDir::Files).size());
    if (choice == 0) {
        QCOMPARE(front, 0);
        QVERIFY(QFileInfo::exists(blocked));
        QVERIFY(QFileInfo::exists(CertificatePath(Stem)));
    } else if (choice == 1) {
        QCOMPARE(front, 3);
        QVERIFY(!QDir(Stem).exists());
    } else {
        QCOMPARE(front, 1);
        // Prepare and Rename ask again and, left for later, do nothing: never a new numbering.
        setStemFields();
        shown.clear();
        QTest::mouseClick(control<QPushButton>("creator"), Qt::LeftButton);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].buttons.size(), 3);
        QCOMPARE(form->findChild<PlanTable*>("Table")->lineCount(), 0);
        QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].buttons.size(), 3);
        QCOMPARE(int(QDir("FRONT").entryList(QDir::Files).size()), 1);
    }
}

void TestFileJob::undoLastRename_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("byKey"); // Ctrl+Z in the plan view, else the menu's action
    QTest::newRow("Ctrl+Z, Да") << true << true;
    QTest::newRow("menu, Да") << true << false;
    QTest::newRow("menu, Нет") << false << false;
}

void TestFileJob::undoLastRename()
{
    QFETCH(bool, confirm);
    QFETCH(bool, byKey);
    WorkingFolder folder;
    folder.addScans(4);
    makeWindow();
    setStemFields();
    control<QCheckBox>("withsha")->setChecked(true);
    form->creatorClick();
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
    TRY_VERIFY(!form->planReview()->checking() && !form->fileJob()->isRunning());
    QCOMPARE(shown.size(), 2);
    QVERIFY(QFileInfo::exists(ManifestPath(Stem)));
    shown.clear();

    answer = [confirm](const Shown& s) {
        return s.buttons.size() == 2 ? int(confirm ? ResultYes : ResultNo) : int(ResultOk);
    };
    QCOMPARE(form->undoAction()->text(), QString("Отменить переименование"));
    QCOMPARE(form->undoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));
    if (byKey) {
        auto* table = form->findChild<PlanTable*>("Table");
        QVERIFY(FocusForKeys(table));
        QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    } else {
        form->undoAction()->trigger();
    }
    QVERIFY(!shown.isEmpty());
    // The question matches the run: moved scans go back, the sheets it wrote go.
    QCOMPARE(shown[0].message,
             QStringLiteral("Отменить последнее переименование дела «АРХ_Д_12_3_45»?\n"
                            "Сканы (4) вернутся из папки «%1» на прежние места. "
                            "Будут удалены также лист-заверитель и манифест SHA-256 этого переименования.")
                 .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(Stem))));
    TRY_VERIFY(!form->planReview()->checking() && !form->fileJob()->isRunning());
    if (!confirm) {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(QDir(Stem).entryList({"*.JPG"}, QDir::Files).size(), 4);
        return;
    }
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].message, QString("Переименование отменено (файлов: 4)."));
    QCOMPARE(QDir("FRONT").entryList(QDir::Files).size(), 4);
    QVERIFY(!QDir(Stem).exists());
    // Nothing left to undo.
    shown.clear();
    form->undoAction()->trigger();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].message, NothingToUndoMessage());
}

// Holds the second scan an undo moves back until the test lets it go: Esc comes while the undo
// has a file in hand.
std::atomic<int> scansMovedBack{0};
QSemaphore secondMoveBackEntered;
QSemaphore secondMoveBackGate;
int holdSecondMoveBack(FaultPoint point, const QString& path)
{
    if (point == FaultPoint::Rename && path.endsWith(QLatin1String(".JPG")) && ++scansMovedBack == 2) {
        secondMoveBackEntered.release();
        secondMoveBackGate.acquire();
    }
    return 0;
}

// An undo stopped half way is an unfinished run: the window offers to carry it on right after
// the stop, and so does the next start, until the scans are all back.
void TestFileJob::stoppedUndoOffered()
{
    WorkingFolder folder;
    folder.addScans(6);
    makeWindow();
    setStemFields();
    form->creatorClick();
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);
    TRY_VERIFY(!form->planReview()->checking() && !form->fileJob()->isRunning());
    QCOMPARE(QDir("FRONT").entryList(QDir::Files).size(), 0);

    QList<QStringList> offered;
    answer = [&](const Shown& s) {
        if (s.buttons.first() == ContinueUndoCommand()) {
            offered << s.buttons;
            return ChoiceResult(1); // «Позже»
        }
        return s.buttons.size() == 2 ? int(ResultYes) : int(ResultOk);
    };
    scansMovedBack = 0;
    PlatformFaultTestHook = holdSecondMoveBack;
    const HooksOff unhook{secondMoveBackGate};
    form->undoAction()->trigger();
    QVERIFY(secondMoveBackEntered.tryAcquire(1, StateWaitMs));
    QVERIFY(WindowActiveForKeys(form.get()));
    QTest::keyClick(form->focusWidget() ? form->focusWidget() : form.get(), Qt::Key_Escape);
    QVERIFY(form->fileJob()->stopRequested());
    secondMoveBackGate.release();
    TRY_VERIFY(!form->planReview()->checking() && !form->fileJob()->isRunning());
    TRY_COMPARE(offered.size(), 1);
    QCOMPARE(offered[0], QStringList({ContinueUndoCommand(), "Позже"}));
    QVERIFY2(shown.last().message.startsWith("Отмена переименования остановлена (файлов возвращено или удалено: 2)."),
             qPrintable(shown.last().message));
    QCOMPARE(QDir("FRONT").entryList(QDir::Files).size(), 2);
    PlatformFaultTestHook = nullptr;

    // The next start asks the same; carried on, every scan is back and the journal gone.
    form.reset();
    shown.clear();
    answer = [&](const Shown& s) {
        if (s.buttons.first() == ContinueUndoCommand()) {
            offered << s.buttons;
            return ChoiceResult(0);
        }
        return int(ResultOk);
    };
    makeWindow();
    TRY_COMPARE(offered.size(), 2);
    QVERIFY2(shown.first().message.startsWith(QStringLiteral("Отмена переименования дела «%1» не закончена").arg(Stem)),
             qPrintable(shown.first().message));
    TRY_VERIFY(!form->planReview()->checking() && !form->fileJob()->isRunning());
    TRY_COMPARE(QDir("FRONT").entryList(QDir::Files).size(), 6);
    QVERIFY(!QDir(Stem).exists());
    QVERIFY(!QFileInfo::exists(JournalFileName()));
    // The two scans already back pass at once: the time left is reckoned from the other four.
    QCOMPARE(form->fileJob()->doneBefore(), 2);
}

// A job and the notice after it leave the keyboard focus where the operator had it.
void TestFileJob::focusKeptOverAJob()
{
    WorkingFolder folder;
    folder.addScans(3);
    makeWindow();
    setStemFields();
    form->creatorClick();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get(), StateWaitMs));
    auto* fond = control<QLineEdit>("fond");
    fond->setFocus();
    QCOMPARE(QApplication::focusWidget(), fond);
    form->renamerClick();
    TRY_VERIFY(!form->planReview()->checking() && !form->fileJob()->isRunning());
    QVERIFY2(shown.last().message.startsWith(RenameSucceededMessage()), qPrintable(shown.last().message));
    QCOMPARE(QApplication::focusWidget(), fond);
}

void TestFileJob::prepareWarnsOfFilesOfTheUnit_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::addColumn<bool>("listingFails"); // the unit's folder cannot be read to the end
    QTest::newRow("Да") << true << false;
    QTest::newRow("Нет") << false << false;
    QTest::newRow("not read, Да") << true << true;
    QTest::newRow("not read, Нет") << false << true;
}

void TestFileJob::prepareWarnsOfFilesOfTheUnit()
{
    QFETCH(bool, goOn);
    QFETCH(bool, listingFails);
    WorkingFolder folder;
    folder.addScans(3);
    QDir().mkpath(Stem);
    WorkingFolder::addFile(Stem + "/" + Stem + "_0~1_3.JPG");
    WorkingFolder::addFile(Stem + "/" + Stem + "_1~2_3.JPG");
    WorkingFolder::addFile(Stem + "/other.JPG"); // not of this unit
    makeWindow();
    setStemFields();
    answer = [goOn](const Shown& s) { return s.buttons.size() == 2 ? int(goOn ? ResultYes : ResultNo) : int(ResultOk); };
    if (listingFails)
        FolderReadFaultTestHook = [](const QString& listed, int entriesRead) {
            return QDir::fromNativeSeparators(listed) == Stem && entriesRead == 1 ? EIO : 0;
        };
    QTest::mouseClick(control<QPushButton>("creator"), Qt::LeftButton);
    FolderReadFaultTestHook = nullptr;
    QCOMPARE(shown.size(), 1);
    if (listingFails)
        QVERIFY2(shown[0].message.startsWith(FolderNotReadMessage(Stem, qt_error_string(EIO))), qPrintable(shown[0].message));
    else
        QVERIFY2(shown[0].message.startsWith(OutputFolderTakenMessage(Stem, 2)), qPrintable(shown[0].message));
    QVERIFY(shown[0].message.contains(QStringLiteral("«%1»").arg(QDir::toNativeSeparators(Stem))));
    QCOMPARE(form->findChild<PlanTable*>("Table")->lineCount(), goOn ? 3 + 0 + int(form->plan().certificate.size()) : 0);
    QCOMPARE(form->plan().entries.size(), goOn ? 3 : 0);
}

QTEST_MAIN(TestFileJob)
#include "tst_filejob.moc"
