// Start-up of the real program: one copy per logon, and the lock dies with its process.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString AlreadyRunning = QStringLiteral("Программа уже работает!");
const QByteArray RunningLine = "foliant: running";

// The program beside this test. A cross-built test cannot name it by the build folder's path: that
// is a Linux path, which Windows would take as one on the drive of the working folder.
QString ProgramPath()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/foliant.exe");
#else
    return QStringLiteral(FOLIANT_BIN_DIR "/foliant");
#endif
}

// The platform plugin of the started copies: the shipped Windows program links only its own.
QString ChildPlatform()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("offscreen");
#endif
}

// What the program writes with toLocal8Bit: with Qt 5 it has made its local 8-bit codec UTF-8
// (UseUtf8FileNames), whatever the system's code page (1251 on a Russian Windows).
QString FromProgramOutput(const QByteArray& bytes)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    return QString::fromUtf8(bytes);
#else
    return QString::fromLocal8Bit(bytes);
#endif
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private:
    // A fresh home, runtime folder and working folder for every test.
    std::unique_ptr<QTemporaryDir> m_root;

    QString path(const QString& name) const { return m_root->filePath(name); }

    QProcessEnvironment environment(int exitAfterMs) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), ChildPlatform());
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        env.insert(QStringLiteral("FOLIANT_EXIT_AFTER_MS"), QString::number(exitAfterMs));
        return env;
    }

    // Starts the program in the scratch working folder.
    bool start(QProcess& process, const QProcessEnvironment& env) const
    {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(path(QStringLiteral("work")));
        process.start(ProgramPath(), QStringList());
        if (process.waitForStarted(-1))
            return true;
        qWarning("cannot start %s: %s", qPrintable(ProgramPath()), qPrintable(process.errorString()));
        return false;
    }

    // Waits until the program reports that its main window is up, i.e. it holds the lock.
    static bool waitUntilRunning(QProcess& process)
    {
        // Its word, however long a loaded machine takes; an end without it is a failure.
        QByteArray out;
        while (process.state() == QProcess::Running) {
            process.waitForReadyRead(-1);
            out += process.readAllStandardOutput();
            if (out.contains(RunningLine))
                return true;
        }
        return out.contains(RunningLine);
    }

    struct Outcome {
        int exitCode = -1;
        QProcess::ExitStatus status = QProcess::CrashExit;
        QString out;
        QString err;
    };

    // Runs a short-lived start to its end.
    Outcome runToEnd(const QProcessEnvironment& env) const
    {
        Outcome outcome;
        QProcess process;
        if (!start(process, env))
            return outcome;
        if (!process.waitForFinished(-1))
            return outcome;
        outcome.exitCode = process.exitCode();
        outcome.status = process.exitStatus();
        outcome.out = FromProgramOutput(process.readAllStandardOutput());
        outcome.err = FromProgramOutput(process.readAllStandardError());
        return outcome;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(ProgramPath()),
                 "build the program target 'foliant' first");
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        for (const char* sub : {"home", "run", "tmp", "work"})
            QVERIFY(QDir(m_root->path()).mkpath(QString::fromLatin1(sub)));
        QFile::setPermissions(path(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // A second start is refused with the message and a normal end while the first copy keeps
    // running; once the first copy is killed (no chance to clean up), a new start succeeds.
    void secondStartRefusedUntilFirstEnds()
    {
        QProcess first;
        QVERIFY(start(first, environment(300000))); // ends itself if the test dies
        QVERIFY2(waitUntilRunning(first), "the first copy did not come up");

        const Outcome second = runToEnd(environment(0));
        QCOMPARE(second.status, QProcess::NormalExit);
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(second.err.contains(AlreadyRunning), qPrintable(second.err));
        QVERIFY(!second.out.contains(QString::fromLatin1(RunningLine)));
        QCOMPARE(first.state(), QProcess::Running);

        first.kill(); // SIGKILL off Windows
        QVERIFY(first.waitForFinished(-1));

        const Outcome third = runToEnd(environment(0));
        QCOMPARE(third.status, QProcess::NormalExit);
        QCOMPARE(third.exitCode, 0);
        QVERIFY2(third.out.contains(QString::fromLatin1(RunningLine)), qPrintable(third.err));
        QVERIFY(!third.err.contains(AlreadyRunning));
    }

    // A copy that ended normally leaves nothing behind that blocks the next start.
    void startAfterNormalEnd()
    {
        for (int run = 0; run < 2; ++run) {
            const Outcome outcome = runToEnd(environment(0));
            QCOMPARE(outcome.status, QProcess::NormalExit);
            QCOMPARE(outcome.exitCode, 0);
            QVERIFY2(outcome.out.contains(QString::fromLatin1(RunningLine)), qPrintable(outcome.err));
        }
    }

#ifndef Q_OS_WIN
    // When no lock can be set up at all (the runtime and temporary folders are files, not
    // folders), the program still starts.
    void startsWhenNoLockCanBeMade()
    {
        QFile blocker(path(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcessEnvironment env = environment(0);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), blocker.fileName());
        env.insert(QStringLiteral("TMPDIR"), blocker.fileName());

        const Outcome outcome = runToEnd(env);
        QCOMPARE(outcome.status, QProcess::NormalExit);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.out.contains(QString::fromLatin1(RunningLine)), qPrintable(outcome.err));
    }
#endif
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
