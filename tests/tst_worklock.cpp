// One file job per working folder: the lock held by another process refuses a second job at once,
// with who holds it, and is gone when its holder is killed.
//
// The holder is this test program started again (lockholder.h).

#include "apply/resume.h"
#include "apply/undo.h"
#include "apply/worklock.h"
#include "lockholder.h"
#include "planfixture.h"

#include <QProcess>
#include <QSemaphore>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <thread>


namespace {

struct Run {
    int exitCode = -1;
    QString err;
};

Run cli(const QStringList& args)
{
    QProcess p;
    p.start(FoliantCliProgram(), args);
    if (!p.waitForStarted(-1))
        return {};
    p.closeWriteChannel();
    if (!p.waitForFinished(-1))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

// A unit whose scans pass the checks; its folder is "_Д_1_2_3".
const QStringList unit{"fond=1", "Opic=2", "delo=3"};

const QString Stem = QStringLiteral("АРХ_Д_12_3_45");

QStringList tree(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.removeAll(WorkLock::fileName());
    found.sort();
    return found;
}

} // namespace

class TestWorkLock : public QObject {
    Q_OBJECT
private slots:
    void secondJobIsRefused_data();
    void secondJobIsRefused();
    void engineJobIsRefused_data();
    void engineJobIsRefused();
    void releasedWhenTheHolderIsKilled();
    void releasedWhenTheHolderEnds();
    void holderTextIsShownSafely();
    void lockFileThatIsNoFile_data();
    void lockFileThatIsNoFile();
    void readOnlyWorkingFolder_data();
    void readOnlyWorkingFolder();
};

void TestWorkLock::secondJobIsRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("rename") << QStringList{"rename", "--yes", "--force"} + unit;
    QTest::newRow("resume") << QStringList{"resume", "--yes"};
    QTest::newRow("undo") << QStringList{"undo", "--yes"};
    QTest::newRow("prepare") << QStringList{"prepare"} + unit;
}

// While another process holds the lock, every file job of foliant-cli is refused at once, says who
// holds it, and nothing in the working folder moves.
void TestWorkLock::secondJobIsRefused()
{
    QFETCH(QStringList, args);
    WorkingFolder work;
    work.addScans(3);
    // A journal of a run, so that resume and undo would have something to do.
    const Run first = cli(QStringList{"rename", "--yes"} + unit);
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    work.addScans(3);
    const QStringList before = tree(work.path());

    LockHolder holder(work.path());
    QVERIFY(holder.holds());
    const Run r = cli(args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("В рабочей папке уже идёт работа с файлами")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("(процесс %1)").arg(holder.pid())), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("программа tst_worklock")), qPrintable(r.err));
    QCOMPARE(tree(work.path()), before);

    // In this process too: the lock is not this process's, and it is taken.
    QString message;
    QVERIFY(WorkLock::heldElsewhere(&message));
    QVERIFY(message.contains(QStringLiteral("(процесс %1)").arg(holder.pid())));
    WorkLock second;
    QVERIFY(!second.acquire(&message));
    QVERIFY(!second.isHeld());
}

void TestWorkLock::engineJobIsRefused_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<bool>("otherThread");
    QTest::newRow("rename") << "rename" << false;
    QTest::newRow("finish") << "finish" << false;
    QTest::newRow("undo") << "undo" << false;
    QTest::newRow("rename, held by another thread of this process") << "rename" << true;
}

// Rename, finishing and undoing take the lock themselves: while another job holds it they touch
// nothing and say who holds it. Under the lock of the thread that runs them they work, and leave
// that lock held.
void TestWorkLock::engineJobIsRefused()
{
    QFETCH(QString, job);
    QFETCH(bool, otherThread);
    WorkingFolder work;
    work.addScans(3);
    Plan plan;
    QVERIFY(LeaveFailedRun(Stem, &plan)); // an unfinished run: something to finish or to undo
    const QStringList before = tree(work.path());
    const auto run = [&] {
        if (job == QLatin1String("rename"))
            return RenamePlan(plan, [] { return false; }).refusal;
        if (job == QLatin1String("finish"))
            return FinishRename(JournalFileName()).refusal;
        return UndoRename(JournalFileName()).refusal;
    };

    {
        std::unique_ptr<LockHolder> holder;
        QSemaphore taken, letGo;
        std::thread thread;
        qint64 pid = QCoreApplication::applicationPid();
        if (otherThread) {
            thread = std::thread([&] {
                WorkLock lock;
                lock.acquire();
                taken.release();
                letGo.acquire();
            });
            taken.acquire();
        } else {
            holder = std::make_unique<LockHolder>(work.path());
            QVERIFY(holder->holds());
            pid = holder->pid();
        }
        const QString refusal = run();
        if (thread.joinable()) {
            letGo.release();
            thread.join();
        }
        QVERIFY2(refusal.contains(QStringLiteral("(процесс %1)").arg(pid)), qPrintable(refusal));
        QCOMPARE(tree(work.path()), before);
    }

    WorkLock lock;
    QVERIFY(lock.acquire());
    const QString refusal = run();
    QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    QVERIFY(tree(work.path()) != before);
    LockHolder refused(work.path());
    QVERIFY(!refused.holds());
}

void TestWorkLock::releasedWhenTheHolderIsKilled()
{
    WorkingFolder work;
    work.addScans(3);
    {
        LockHolder holder(work.path());
        QVERIFY(holder.holds());
        QVERIFY(WorkLock::heldElsewhere());
        holder.kill();
    }
    QVERIFY(QFileInfo::exists(WorkLock::fileName())); // left behind, and of no weight
    QVERIFY(!WorkLock::heldElsewhere());
    const Run r = cli(QStringList{"rename", "--yes"} + unit);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(QDir(QStringLiteral("_Д_1_2_3")).entryList(QDir::Files).size(), 4); // and the certifying sheet
}

void TestWorkLock::releasedWhenTheHolderEnds()
{
    WorkingFolder work;
    {
        WorkLock lock;
        QVERIFY(lock.acquire());
        QVERIFY(!WorkLock::heldElsewhere()); // held by this process: not elsewhere
        LockHolder refused(work.path());
        QVERIFY(!refused.holds());
    }
    LockHolder holder(work.path());
    QVERIFY(holder.holds());
    QVERIFY(holder.finish());
    WorkLock lock;
    QVERIFY(lock.acquire());
    QVERIFY(lock.isHeld());
}

// What the holder wrote is untrusted: line breaks and control characters in it cannot forge
// lines of the message, and a missing text still gives a refusal.
void TestWorkLock::holderTextIsShownSafely()
{
    const QString forged = WorkLock::holderMessage("user=ivan\nprogram=x\x1b[2Jy\r\npid=12\rуспешно\nsince=now\n");
    QVERIFY(!forged.contains(QLatin1Char('\n')));
    QVERIFY(!forged.contains(QLatin1Char('\r')));
    QVERIFY(!forged.contains(QChar(0x1b)));
    QVERIFY(forged.contains(QStringLiteral("пользователь ivan")));
    QVERIFY(forged.contains(QStringLiteral("x\\x1B[2Jy")));
    const QString empty = WorkLock::holderMessage(QByteArray());
    QVERIFY(empty.contains(QStringLiteral("В рабочей папке уже идёт работа с файлами другого процесса")));
}

void TestWorkLock::lockFileThatIsNoFile_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("a link to a file elsewhere") << true;
    QTest::newRow("a folder") << false;
}

// The lock file is never followed through a link nor taken when it is not a file: the job is
// refused with the reason, and the link's target is left as it was.
void TestWorkLock::lockFileThatIsNoFile()
{
    QFETCH(bool, link);
#ifdef Q_OS_WIN
    if (link)
        QSKIP("QFile::link makes a shortcut on Windows, not a link");
#endif
    WorkingFolder work;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("precious.txt"));
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    if (link)
        QVERIFY(QFile::link(target, WorkLock::fileName()));
    else
        QVERIFY(QDir().mkdir(WorkLock::fileName()));

    WorkLock lock;
    QString message;
    QVERIFY(!lock.acquire(&message));
    QVERIFY2(message.contains(WorkLock::fileName()), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Ничего не изменено")), qPrintable(message));
    const Run r = cli({"undo", "--yes"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(WorkLock::fileName()), qPrintable(r.err));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

void TestWorkLock::readOnlyWorkingFolder_data()
{
    QTest::addColumn<bool>("lockFileThere");
    QTest::newRow("no lock file: the reason it cannot be made") << false;
    QTest::newRow("a lock file: taken without the right to write") << true;
}

// A working folder on a read-only disk: a lock file already there is taken (locking needs no right
// to write); without one, the refusal gives the reason it could not be made, not that it is missing.
void TestWorkLock::readOnlyWorkingFolder()
{
    QFETCH(bool, lockFileThere);
#ifdef Q_OS_WIN
    QSKIP("no read-only mount on Windows");
#endif
    QTemporaryDir root;
    const QString disk = root.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=1m", "tmpfs", disk}) != 0)
        QSKIP("cannot mount a tmpfs here (needs root)");
    struct Unmount {
        QString path;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
    } unmount{disk};
    if (lockFileThere) {
        QFile file(QDir(disk).filePath(WorkLock::fileName()));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", disk}), 0);

    WorkLock lock;
    QString message;
    const bool taken = lock.acquire(&message, disk);
    QCOMPARE(taken, lockFileThere);
    if (!taken) {
        QVERIFY2(message.contains(qt_error_string(EROFS)), qPrintable(message));
        QVERIFY2(!message.contains(qt_error_string(ENOENT)), qPrintable(message));
    }
}

int main(int argc, char* argv[])
{
    int holderExit = 0;
    if (HoldWorkLock(argc, argv, &holderExit))
        return holderExit;
    QCoreApplication app(argc, argv);
    TestWorkLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_worklock.moc"
