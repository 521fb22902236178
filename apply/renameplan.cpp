#include "renameplan.h"

#include "fileops.h"
#include "plan/plan.h"
#include "plan/prepare.h"

#include <QDir>
#include <QFileInfo>

QString NotPreparedMessage()
{
    return QStringLiteral("Не выполнена подготовка данных.");
}

QString RenameSucceededMessage()
{
    return QStringLiteral("Опереция переименования успешно завершена.");
}

QString RenameFailedMessage()
{
    return QStringLiteral("Опереция не выполнена.");
}

QString CertificateNotWrittenMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("Файлы переименованы, но электронный лист-заверитель не записан в файл «%1»: %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

QString RenameFailureMessage(const RenameResult& result)
{
    return result.refusal.isEmpty() ? RenameFailedMessage() : result.refusal;
}

QString OutputFolder(const QString& stem)
{
    return stem;
}

QString TargetPath(const QString& stem, const QString& newName)
{
    return stem.isEmpty() ? newName : stem + QLatin1Char('/') + newName;
}

QString CertificatePath(const QString& stem)
{
    return TargetPath(stem, stem + QStringLiteral("_элз.TXT"));
}

namespace {

// The new name of a plan line must be a bare file name: a separator or a ".." would put the
// file somewhere outside the output folder.
bool IsBareFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
#ifdef Q_OS_WIN
    if (name.contains(QLatin1Char(':'))) // would name a stream of another file
        return false;
#endif
    return true;
}

} // namespace

RenameResult RenamePlan(const Plan& plan, const QString& stem, bool lzok,
                        const std::function<bool()>& withCopy, const RenameProgress& progress)
{
    RenameResult result;
    const auto setPosition = [&progress](int position) {
        if (progress.setPosition)
            progress.setPosition(position);
    };

    result.refusal = NameStemProblem(stem);
    if (!result.refusal.isEmpty())
        return result; // nothing is touched, not even the output folder

    const QString folder = OutputFolder(stem);
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        QDir().mkdir(folder); // a failure shows in the moves into it

    const int lineCount = plan.viewLineCount();
    const int maximum = qMax(0, lineCount - 1);
    setPosition(0);
    if (progress.setMaximum)
        progress.setMaximum(maximum);

    bool allDone = true;
    int i = 0;
    for (; i < plan.entries.size(); ++i) {
        const QString& source = plan.entries.at(i).source;
        const QString& newName = plan.entries.at(i).newName;
        const bool copy = withCopy && withCopy();
        bool ok = false;
        if (IsBareFileName(newName)) {
            const QString target = TargetPath(stem, newName);
            ok = copy ? CopyFileReplace(source, target) : MoveFileNoReplace(source, target);
        }
        result.lineOk.append(ok);
        allDone = allDone && ok;
        setPosition(i);
    }
    result.planLines = i;

    if (!allDone || i == 0) {
        result.kind = RenameResult::Failed;
        return result;
    }

    result.kind = RenameResult::Succeeded;
    if (lzok) {
        // The block opens with an empty line; its text follows it.
        const QStringList lines = plan.certificate.mid(1);
        result.certificatePath = CertificatePath(stem);
        if (!WriteTextLinesAtomic(result.certificatePath, lines, &result.certificateError))
            result.kind = RenameResult::CertificateNotWritten;
    }
    setPosition(maximum);
    return result;
}
