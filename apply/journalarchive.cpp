#include "apply/journalarchive.h"

#include "apply/journal.h"
#include "files/platform.h"
#include "files/unitpaths.h"
#include "files/wholefile.h"

QString KeptJournalPath(const QString& stem)
{
    return QStringLiteral("foliant-journal-%1.txt").arg(stem);
}

bool KeepFinishedJournal(QString* kept, QString* error)
{
    kept->clear();
    PlatformFileStat stat;
    if (!PlatformStatNoFollow(JournalFileName(), &stat) || !stat.exists)
        return true;
    Journal journal;
    if (!ReadJournal(JournalFileName(), &journal) || journal.unfinished() || journal.stem.isEmpty()
        || !UnitStemProblem(journal.stem).isEmpty())
        return true;
    // A copy, byte for byte: foliant-journal.txt keeps the last run until the new journal is
    // written over it, so a failed write leaves the undo of that run as it was.
    *kept = KeptJournalPath(journal.stem);
    QByteArray bytes;
    return PlatformReadFileNoFollow(JournalFileName(), &bytes, error) && WriteWholeFile(*kept, bytes, error);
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
