#pragma once
// A holder of the working folder's lock in another process, for the tests of one job per folder.
// The holder is the test program itself started again with "--hold FOLDER": its main() hands such
// a start to HoldWorkLock(), which takes the lock, says "held" on standard output and keeps the
// lock until a line arrives on its standard input (or it is killed).

#include "apply/worklock.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <cstdio>
#include <cstring>

// True when argv asks for a holder; then *exitCode is what main() returns.
inline bool HoldWorkLock(int argc, char* argv[], int* exitCode)
{
    if (argc != 3 || std::strcmp(argv[1], "--hold") != 0)
        return false;
    QCoreApplication app(argc, argv);
    WorkLock lock;
    QString message;
    if (!lock.acquire(&message, QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stdout, "refused %s\n", message.toUtf8().constData());
        *exitCode = 3;
        return true;
    }
    std::fprintf(stdout, "held\n");
    std::fflush(stdout);
    char line[16];
    (void)std::fgets(line, sizeof line, stdin); // until told, or until stdin closes
    *exitCode = 0;
    return true;
}

class LockHolder {
public:
    explicit LockHolder(const QString& folder)
    {
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments({QStringLiteral("--hold"), folder});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~LockHolder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(-1);
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Waits for the holder's word that it has the lock; false when it was refused or ended.
    bool holds()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(-1)) // false once it has ended
                return false;
        }
        return m_process.readLine().trimmed() == "held";
    }
    qint64 pid() const { return m_process.processId(); }
    // SIGKILL (TerminateProcess on Windows): the holder gets no chance to let anything go itself.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(-1);
    }
    // Tells the holder to end normally.
    bool finish()
    {
        m_process.write("\n");
        return m_process.waitForFinished(-1) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};
