#include "apply/journalarchive.h"

#include "apply/journal.h"
#include "apply/platform.h"
#include "apply/unitpaths.h"

QString KeptJournalPath(const QString& stem)
{
    return QStringLiteral("foliant-journal-%1.txt").arg(stem);
}

bool KeepFinishedJournal(QString* error)
{
    PlatformFileStat stat;
    if (!PlatformStatNoFollow(JournalFileName(), &stat) || !stat.exists)
        return true;
    Journal journal;
    if (!ReadJournal(JournalFileName(), &journal) || journal.unfinished() || journal.stem.isEmpty()
        || !UnitStemProblem(journal.stem).isEmpty())
        return true;
    return PlatformRenameReplace(JournalFileName(), KeptJournalPath(journal.stem), error);
}

QString JournalOfUnit(const QString& stem, QString* problem)
{
    const QString refusal = stem.isEmpty() ? QStringLiteral("не задано дело") : UnitStemProblem(stem);
    if (!refusal.isEmpty()) {
        if (problem)
            *problem = QStringLiteral("«%1»: %2").arg(stem, refusal);
        return QString();
    }
    Journal current;
    if (ReadJournal(JournalFileName(), &current) && SamePathText(current.stem, stem))
        return JournalFileName();
    PlatformFileStat stat;
    if (PlatformStatNoFollow(KeptJournalPath(stem), &stat) && stat.exists)
        return KeptJournalPath(stem);
    return QString();
}
