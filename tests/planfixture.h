#pragma once
// A working folder with a FRONT folder of scans, for tests that run Prepare or Rename.

#include "apply/renameplan.h"
#include "plan/plan.h"
#include "plan/prepare.h"
#include "scanfixture.h"
#include "sheets/jobfields.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

class WorkingFolder {
public:
    WorkingFolder() : m_previous(QDir::currentPath())
    {
        QVERIFY(m_dir.isValid());
        QDir::setCurrent(m_dir.path());
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    QString path() const { return m_dir.path(); }

    // Creates folder/IMG_1.<ext> ... IMG_<count>.<ext>, each of `size` bytes. JPEG names get
    // a scan of their own (a real header, see scanfixture.h), so that the unit passes the checks.
    void addScans(int count, qint64 size = 100, const QString& folder = QStringLiteral("FRONT"),
                  const QString& ext = QStringLiteral("JPG")) const
    {
        QDir().mkpath(folder);
        const bool jpeg = ext.compare(QStringLiteral("jpg"), Qt::CaseInsensitive) == 0;
        for (int i = 1; i <= count; ++i) {
            const QString path = QStringLiteral("%1/IMG_%2.%3").arg(folder).arg(i).arg(ext);
            if (!jpeg || size < 100) {
                addFile(path, size);
                continue;
            }
            FakeScan scan;
            scan.size = size;
            scan.tag = QFileInfo(path).fileName().toUtf8();
            QVERIFY(scan.write(path));
            QCOMPARE(QFileInfo(path).size(), size);
        }
    }
    static void addFile(const QString& path, qint64 size = 100)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The fields of the worked example: АРХ_Д_12_3_45, first sheet 1, leading zeros, spreads,
// missing 5, lettered 3 3, reverse side 7.
inline JobFields WorkedExampleFields()
{
    JobFields f;
    f.prefix = QStringLiteral("АРХ");
    f.fond = QStringLiteral("12");
    f.Opic = QStringLiteral("3");
    f.delo = QStringLiteral("45");
    f.list = QStringLiteral("1");
    f.addzero = true;
    f.passlist = QStringList{QStringLiteral("5")};
    f.literalist = QStringList{QStringLiteral("3 3")};
    f.oborotlist = QStringList{QStringLiteral("7")};
    return f;
}

// A plan written as the lines of the plan view: the lines up to the first one without " <=> "
// are plan lines, the rest is the certifying-sheet block. For tests that spell a plan out.
// A Rename of the worked example's three scans (lists emptied) into `stem` that failed on its
// second scan (a file held its name for the run) and so left an unfinished journal; the plan.
// False when the run did not end so.
inline bool LeaveFailedRun(const QString& stem, Plan* plan)
{
    JobFields fields = WorkedExampleFields();
    fields.passlist = fields.literalist = fields.oborotlist = QStringList{QString()};
    *plan = Prepare(fields).plan;
    const QString blocked = TargetPath(stem, plan->entries.at(1).newName);
    QDir().mkpath(stem);
    WorkingFolder::addFile(blocked, 7);
    return RenamePlan(*plan, stem, true, [] { return false; }).kind == RenameResult::Failed
        && QFile::remove(blocked);
}

inline Plan PlanFromLines(const QStringList& lines)
{
    Plan plan;
    int i = 0;
    for (; i < lines.size(); ++i) {
        const int at = lines.at(i).indexOf(PlanSeparator());
        if (at < 0)
            break;
        PlanEntry entry;
        entry.source = lines.at(i).left(at);
        entry.newName = lines.at(i).mid(at + PlanSeparator().size());
        // The identity a listing would give; a scan that is not there has one all the same.
        const QFileInfo source(entry.source);
        entry.size = source.exists() ? source.size() : 0;
        entry.modifiedMs = source.exists() ? source.lastModified().toMSecsSinceEpoch() : 1700000000000;
        plan.entries.append(entry);
    }
    plan.certificate = lines.mid(i);
    return plan;
}

// Files under `root` (hidden ones too) that a copy, a move or a write left under a part name.
inline QStringList leftoverParts(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("foliant-part")))
            found << path;
    }
    return found;
}

// A small tmpfs mounted for one test (Linux, as root); unmounted when it goes.
struct SmallTmpfs {
    QString path;
    bool mounted = false;
    SmallTmpfs(const QString& where, const QString& options)
        : path(where)
    {
        QDir().mkpath(where);
        mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                              QStringLiteral("-o"), options, QStringLiteral("tmpfs"), where})
            == 0;
    }
    ~SmallTmpfs()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {path});
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
};

#ifdef Q_OS_UNIX
// Leaves a Unix-domain socket at `path` (no one listens on it). False when that fails.
inline bool MakeSocketFile(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}
#endif

// foliant-cli of this build. A cross-built test cannot name it by the build folder's path: that is
// a Linux path, which Windows would take as one on the drive of the working folder; there the
// program lies beside the test.
inline QString FoliantCliProgram()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/foliant-cli.exe");
#else
    return QStringLiteral(FOLIANT_BIN_DIR "/foliant-cli");
#endif
}
