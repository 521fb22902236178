/*
 * Takes and releases a working folder's lock for one WorkLock object, and tells a refused job who
 * holds it. A process-wide table, guarded by heldMutex, maps each lock file this process holds to
 * the thread that took it. acquire checks the table first, so the same thread gets a nested hold
 * without touching the file, and heldElsewhere checks it so a lock held by this process never
 * counts. The system lock itself goes through worklockplatform: TryLock, then WriteHolder once
 * taken, then Unlock on release, after the table entry is removed.
 */
#include "apply/worklock.h"

#include "files/unitpaths.h"
#include "plan/sourcefiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

namespace {

// The lock files this process holds (by absolute path), each with the thread that took it: such a
// lock is not "held elsewhere", and that thread may take it again as a nested hold.
QMutex heldMutex;
// A function-local static, so the table exists on first use whatever the order of static
// initialisation; every access in this file is made under heldMutex.
QHash<QString, Qt::HANDLE>& heldHere()
{
    static QHash<QString, Qt::HANDLE> held;
    return held;
}

QString lockPath(const QString& folder)
{
    // An empty folder gives a bare relative name, which key() resolves against the current
    // directory.
    return folder.isEmpty() ? WorkLock::fileName() : QDir(folder).filePath(WorkLock::fileName());
}

QString key(const QString& path)
{
    // Entries are stored and looked up only through this key, so a relative path and an absolute
    // path to one file find the same entry.
    return PathTextKey(QFileInfo(path).absoluteFilePath());
}

QString programName()
{
    QString name = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    return name.isEmpty() ? QStringLiteral("ФОЛИАНТ") : name;
}

QByteArray holderText()
{
    const QString eol = QStringLiteral("\r\n");
    // Lines end in CR LF; holderMessage drops a trailing CR, so the text parses the same whoever
    // wrote it, e.g. "pid=4242\r\n" gives pid "4242".
    const QString text = QStringLiteral("user=") + worklockplatform::UserName() + eol
        + QStringLiteral("program=") + programName() + eol
        + QStringLiteral("pid=") + QString::number(QCoreApplication::applicationPid()) + eol
        + QStringLiteral("since=") + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
        + eol;
    return text.toUtf8();
}

// One value of the holder's text, shown safely: no control characters, not too long.
QString shownValue(QString value)
{
    value = value.trimmed();
    if (value.size() > 100)
        value = value.left(100) + QStringLiteral("…");
    return ShownWithEscapes(value);
}

QString cannotLockMessage(const QString& path, const QString& error)
{
    return QStringLiteral("Рабочую папку не удалось занять для работы с файлами: файл %1 нельзя использовать "
                          "как замок (%2). Ничего не изменено.")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), error);
}

} // namespace

QString WorkLock::fileName()
{
    return QStringLiteral("foliant.lock");
}

QString WorkLock::holderMessage(const QByteArray& holderText)
{
    QString user, program, pid, since;
    // Only the first 4096 bytes are read, however much the file holds.
    const QStringList lines = QString::fromUtf8(holderText.left(4096)).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int equals = line.indexOf(QLatin1Char('='));
        // Skips lines with no '=' (index -1) and lines with an empty name (index 0).
        if (equals <= 0)
            continue;
        const QString name = line.left(equals);
        const QString value = shownValue(line.mid(equals + 1));
        if (name == QLatin1String("user"))
            user = value;
        else if (name == QLatin1String("program"))
            program = value;
        else if (name == QLatin1String("pid"))
            pid = value;
        else if (name == QLatin1String("since"))
            since = value;
    }
    const QString wait = QStringLiteral(" Дождитесь её окончания: в одной рабочей папке одновременно идёт только "
                                        "одна работа. Ничего не изменено.");
    // With none of user, program or pid found (an empty or foreign file), no holder is named; a
    // missing "since" alone still gives the detailed message, with "?" in its place.
    if (user.isEmpty() && program.isEmpty() && pid.isEmpty())
        return QStringLiteral("В рабочей папке уже идёт работа с файлами другого процесса (кто её ведёт, "
                              "в файле %1 не записано).")
                   .arg(fileName())
            + wait;
    const QString unknown = QStringLiteral("?");
    return QStringLiteral("В рабочей папке уже идёт работа с файлами: её ведёт пользователь %1, программа %2 "
                          "(процесс %3), с %4.")
               .arg(user.isEmpty() ? unknown : user, program.isEmpty() ? unknown : program,
                    pid.isEmpty() ? unknown : pid, since.isEmpty() ? unknown : since)
        + wait;
}

WorkLock::~WorkLock()
{
    release();
}

bool WorkLock::acquire(QString* message, const QString& folder)
{
    if (isHeld())
        return true;
    const QString path = lockPath(folder);
    {
        QMutexLocker locker(&heldMutex);
        const auto held = heldHere().constFind(key(path));
        // Only the same thread counts as nested; another thread of this process goes on to TryLock
        // and is refused there.
        if (held != heldHere().constEnd() && held.value() == QThread::currentThreadId()) {
            // m_handle stays -1 for a nested hold, so release() lets nothing go.
            m_nested = true;
            return true;
        }
    }
    qintptr handle = -1;
    QByteArray holder;
    QString error;
    switch (worklockplatform::TryLock(path, true, &handle, &holder, &error)) {
    case worklockplatform::Outcome::Taken:
        break;
    case worklockplatform::Outcome::Busy:
        if (message)
            *message = holderMessage(holder);
        return false;
    case worklockplatform::Outcome::Missing:
    case worklockplatform::Outcome::Failed:
        if (message)
            *message = cannotLockMessage(path, error);
        return false;
    }
    m_handle = handle;
    m_path = key(path);
    {
        QMutexLocker locker(&heldMutex);
        // Recorded only once the system lock is taken, so a failed attempt never makes this thread
        // look like a holder.
        heldHere().insert(m_path, QThread::currentThreadId());
    }
    // Who holds it is only for the message of a refused job: a failed write does not matter.
    worklockplatform::WriteHolder(m_handle, holderText());
    return true;
}

void WorkLock::release()
{
    // Cleared before the handle check, so a nested hold stops counting as held even though nothing
    // else happens.
    m_nested = false;
    if (m_handle == -1)
        return;
    {
        QMutexLocker locker(&heldMutex);
        heldHere().remove(m_path);
    }
    worklockplatform::Unlock(m_handle);
    // With the handle reset, a later release(), such as the destructor's after an explicit one,
    // does nothing.
    m_handle = -1;
    m_path.clear();
}

bool WorkLock::heldElsewhere(QString* message, const QString& folder)
{
    const QString path = lockPath(folder);
    {
        QMutexLocker locker(&heldMutex);
        if (heldHere().contains(key(path)))
            return false;
    }
    qintptr handle = -1;
    QByteArray holder;
    QString error;
    // Opened without create: a missing or unusable file counts as not held, and no lock file is
    // ever made here.
    switch (worklockplatform::TryLock(path, false, &handle, &holder, &error)) {
    case worklockplatform::Outcome::Taken:
        worklockplatform::Unlock(handle); // opened read-only: the file is left as it is
        return false;
    case worklockplatform::Outcome::Busy:
        if (message)
            *message = holderMessage(holder);
        return true;
    case worklockplatform::Outcome::Missing:
    case worklockplatform::Outcome::Failed:
        break;
    }
    return false;
}
