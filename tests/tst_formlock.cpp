// The window and the lock of the working folder: while a job of another process holds it, Rename
// is refused with who holds it, and an unfinished run that is still going is not offered for
// finishing or undoing.

#include "statewait.h"
#include "apply/renameplan.h"
#include "foliantmain/dialogs.h"
#include "foliantmain/form1.h"
#include "foliantmain/filejob.h"
#include "foliantmain/planreview.h"
#include "lockholder.h"
#include "plan/prepare.h"
#include "planfixture.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

const QString Stem = QStringLiteral("АРХ_Д_12_3_45");

struct Shown {
    QString message;
    int buttons = 0;
};

} // namespace

class TestFormLock : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void renameRefusedWhileAnotherJobRuns();
    void runningJobIsNotOffered();

private:
    void makeWindow();
    std::unique_ptr<TForm1> form;
    QList<Shown> shown;
};

void TestFormLock::init()
{
    shown.clear();
    SetDialogAnswerer([this](QDialog& dialog) {
        Shown s;
        if (auto* text = dialog.findChild<QLabel*>("message"))
            s.message = text->text();
        s.buttons = int(dialog.findChildren<QPushButton*>().size());
        shown.append(s);
        return s.buttons == 2 ? int(ResultYes) : s.buttons == 3 ? ChoiceResult(0) : int(ResultOk);
    });
}

void TestFormLock::cleanup()
{
    form.reset();
    SetDialogAnswerer(nullptr);
}

void TestFormLock::makeWindow()
{
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get(), StateWaitMs));
}

void TestFormLock::renameRefusedWhileAnotherJobRuns()
{
    WorkingFolder folder;
    folder.addScans(3, 1000);
    makeWindow();
    form->findChild<QLineEdit*>("prefix")->setText("АРХ");
    form->findChild<QLineEdit*>("fond")->setText("12");
    form->findChild<QLineEdit*>("Opic")->setText("3");
    form->findChild<QLineEdit*>("delo")->setText("45");
    form->creatorClick();
    QCOMPARE(form->plan().entries.size(), 3);
    TRY_VERIFY(!form->planReview()->checking()); // Rename asks once the scans are checked

    LockHolder holder(folder.path());
    QVERIFY(holder.holds());
    shown.clear();
    form->renamerClick();
    QTRY_VERIFY(!form->fileJob()->isRunning()); // Rename itself refuses
    QVERIFY(!shown.isEmpty());
    const Shown& last = shown.last();
    QCOMPARE(last.buttons, 1);
    QVERIFY2(last.message.contains(QStringLiteral("(процесс %1)").arg(holder.pid())), qPrintable(last.message));
    QCOMPARE(QDir("FRONT").entryList(QDir::Files).size(), 3);
    QVERIFY(!QFileInfo::exists(Stem));
    QCOMPARE(form->plan().entries.size(), 3); // kept for when the other job has ended

    holder.kill();
    shown.clear();
    form->renamerClick();
    TRY_VERIFY(!form->fileJob()->isRunning());
    QCOMPARE(QDir("FRONT").entryList(QDir::Files).size(), 0);
    QVERIFY(QFileInfo::exists(CertificatePath(Stem)));
    form.reset(); // it saves its settings into the working folder
}

void TestFormLock::runningJobIsNotOffered()
{
    WorkingFolder folder;
    folder.addScans(3);
    // A run that has moved two of three scans and is, as far as anyone can tell, still going.
    Plan plan;
    QVERIFY(LeaveFailedRun(Stem, &plan));

    LockHolder holder(folder.path());
    QVERIFY(holder.holds());
    makeWindow();
    TRY_VERIFY(!shown.isEmpty());
    QCOMPARE(shown[0].buttons, 1); // a notice: nothing to choose
    QVERIFY2(shown[0].message.contains(QStringLiteral("уже идёт работа с файлами")), qPrintable(shown[0].message));
    QCOMPARE(QDir("FRONT").entryList(QDir::Files).size(), 1);
    QCOMPARE(QDir(Stem).entryList(QDir::Files).size(), 2);

    // Once the other job has ended, the run is offered again.
    QVERIFY(holder.finish());
    shown.clear();
    form->creatorClick();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown[0].buttons, 3);
    form.reset(); // it saves its settings into the working folder
}

int main(int argc, char* argv[])
{
    int holderExit = 0;
    if (HoldWorkLock(argc, argv, &holderExit))
        return holderExit;
    QApplication app(argc, argv);
    TestFormLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formlock.moc"
