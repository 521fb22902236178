// The window's long file jobs: Rename runs off the window's thread (the window repaints and
// takes no input meanwhile), an unfinished Rename is offered for finishing or undoing, and the
// last Rename is undone from the plan view.

#include "apply/journal.h"
#include "apply/manifest.h"
#include "apply/undo.h"
#include "apply/renameplan.h"
#include "foliantmain/dialogs.h"
#include "foliantmain/filejob.h"
#include "foliantmain/form1.h"
#include "foliantmain/plantable.h"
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
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString Stem = QStringLiteral("АРХ_Д_12_3_45");

struct Shown {
    QString message;
    QStringList buttons;
};

} // namespace

class TestFileJob : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void renameKeepsTheWindowAlive();
    void unfinishedRenameOffered_data();
    void unfinishedRenameOffered();
    void undoLastRename_data();
    void undoLastRename();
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
}

void TestFileJob::makeWindow()
{
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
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
    QCOMPARE(form->plan().entries.size(), 150);

    auto* fond = control<QLineEdit>("fond");
    auto* bar = control<QProgressBar>("ProgressBar1");
    const QRect area(fond->mapTo(form.get(), QPoint(0, 0)), fond->size());
    const auto pixels = [&] {
        return form->screen()->grabWindow(form->winId(), area.x(), area.y(), area.width(), area.height()).toImage();
    };
    const QImage before = pixels();

    bool during = false, repainted = false, clickIgnored = false, barMoved = false;
    QObject guard; // the check never outlives the test
    QTimer::singleShot(0, &guard, [&] {
        // The event loop runs while the files are copied.
        during = form->fileJob()->isRunning() && shown.size() == 1;
        fond->setText("999999");
        QTRY_VERIFY_WITH_TIMEOUT((repainted = pixels() != before), 20000);
        // A click on a button reaches nothing while the job runs.
        const int dialogs = int(shown.size());
        QTest::mouseClick(control<QPushButton>("clean"), Qt::LeftButton);
        clickIgnored = shown.size() == dialogs && fond->text() == "999999";
        QTRY_VERIFY_WITH_TIMEOUT((barMoved = bar->value() > 0) || !form->fileJob()->isRunning(), 20000);
        barMoved = barMoved || !form->fileJob()->isRunning();
    });
    QTest::mouseClick(control<QPushButton>("renamer"), Qt::LeftButton);

    QVERIFY(during);
    QVERIFY(repainted);
    QVERIFY(clickIgnored);
    QVERIFY(barMoved);
    QVERIFY(!form->fileJob()->isRunning());
    // The outcome as always: one notice after the question, the view cleared, the bar at 0.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].message, RenameSucceededMessage());
    QCOMPARE(form->findChild<PlanTable*>("Table")->lineCount(), 0);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(QDir(Stem).entryList({"*.JPG"}, QDir::Files).size(), 150);
    QVERIFY(VerifyFolder(Stem).ok());
    // The job is done: the window takes input again.
    QTest::mouseClick(control<QPushButton>("clean"), Qt::LeftButton);
    QVERIFY(shown.size() >= 3); // New asks (and may tell of its backup)
    QVERIFY(shown[2].message.startsWith(QStringLiteral("Будут очищены")));
}

void TestFileJob::unfinishedRenameOffered_data()
{
    QTest::addColumn<int>("choice"); // index of the button, -1 Esc
    QTest::addColumn<QString>("outcome");
    QTest::newRow("Завершить") << 0 << RenameSucceededMessage();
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
    JobFields fields = WorkedExampleFields();
    fields.passlist = fields.literalist = fields.oborotlist = QStringList{QString()};
    const Plan plan = Prepare(fields).plan;
    const QString blocked = TargetPath(Stem, plan.entries.at(1).newName);
    QDir().mkpath(Stem);
    WorkingFolder::addFile(blocked, 7);
    QCOMPARE(RenamePlan(plan, Stem, true, [] { return false; }).kind, RenameResult::Failed);
    QVERIFY(QFile::remove(blocked));

    answer = [choice](const Shown& s) {
        if (s.buttons.size() == 3)
            return choice < 0 ? int(ResultClosed) : ChoiceResult(choice);
        return s.buttons.size() == 2 ? int(ResultYes) : int(ResultOk);
    };
    // At start the window offers the unfinished run.
    makeWindow();
    QTRY_VERIFY(!shown.isEmpty());
    QCOMPARE(shown[0].buttons, QStringList({"Завершить", "Отменить", "Позже"}));
    QVERIFY2(shown[0].message.contains("«АРХ_Д_12_3_45»") && shown[0].message.contains("выполнено 2 из 3")
                 && shown[0].message.contains("осталось 1"),
             qPrintable(shown[0].message));
    QTRY_COMPARE(shown.size(), outcome.isEmpty() ? 1 : 2);
    if (!outcome.isEmpty())
        QCOMPARE(shown[1].message, outcome);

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
    QCOMPARE(shown.size(), 2);
    QVERIFY(QFileInfo::exists(ManifestPath(Stem)));
    shown.clear();

    answer = [confirm](const Shown& s) {
        return s.buttons.size() == 2 ? int(confirm ? ResultYes : ResultNo) : int(ResultOk);
    };
    QCOMPARE(form->undoAction()->text(), QString("Отменить последнее переименование"));
    QCOMPARE(form->undoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    if (byKey) {
        auto* table = form->findChild<PlanTable*>("Table");
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    } else {
        form->undoAction()->trigger();
    }
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown[0].message.startsWith("Отменить последнее переименование дела «АРХ_Д_12_3_45»?"),
             qPrintable(shown[0].message));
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

void TestFileJob::prepareWarnsOfFilesOfTheUnit_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::newRow("Да") << true;
    QTest::newRow("Нет") << false;
}

void TestFileJob::prepareWarnsOfFilesOfTheUnit()
{
    QFETCH(bool, goOn);
    WorkingFolder folder;
    folder.addScans(3);
    QDir().mkpath(Stem);
    WorkingFolder::addFile(Stem + "/" + Stem + "_0~1_3.JPG");
    WorkingFolder::addFile(Stem + "/" + Stem + "_1~2_3.JPG");
    WorkingFolder::addFile(Stem + "/other.JPG"); // not of this unit
    makeWindow();
    setStemFields();
    answer = [goOn](const Shown& s) { return s.buttons.size() == 2 ? int(goOn ? ResultYes : ResultNo) : int(ResultOk); };
    QTest::mouseClick(control<QPushButton>("creator"), Qt::LeftButton);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].message.startsWith(OutputFolderTakenMessage(Stem, 2)), qPrintable(shown[0].message));
    QVERIFY(shown[0].message.contains(QStringLiteral("«%1»").arg(QDir::toNativeSeparators(Stem))));
    QCOMPARE(form->findChild<PlanTable*>("Table")->lineCount(), goOn ? 3 + 0 + int(form->plan().certificate.size()) : 0);
    QCOMPARE(form->plan().entries.size(), goOn ? 3 : 0);
}

QTEST_MAIN(TestFileJob)
#include "tst_filejob.moc"
