#include "plan/prepareguard.h"

#include "files/platform.h"
#include "plan/plan.h"
#include "plan/sourcefiles.h"
#include "sheets/jobfields.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringView>

#include <algorithm>

namespace {

QString shown(const QString& path)
{
    return ShownWithEscapes(QDir::toNativeSeparators(path));
}

QString refused(const QString& text)
{
    return text + QStringLiteral(" План не составлен.");
}

// One of the program's files of the working folder; the journal is also written under a longer
// name beside itself before it takes its place.
bool isProgramFile(const QStringList& programFiles, QStringView name)
{
    for (const QString& own : programFiles) {
        if (name.compare(own, PlatformFileNameCase()) == 0)
            return true;
    }
    return name.startsWith(QStringLiteral("foliant-journal"), PlatformFileNameCase());
}

// Whether the program may add and remove entries of `folder`. On Windows the read-only attribute
// of a folder means nothing (Explorer sets it on folders it customises) and rights are not looked
// up here: there a refusal of the system is reported by Rename with its reason.
bool canWriteInto(const QString& folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    return true;
#else
    return QFileInfo(folder).isWritable();
#endif
}

// The unit's folder: never a link or a file, and one the program may write into (or, when it does
// not exist yet, may create).
QString unitFolderProblem(const QString& stem)
{
    if (stem.isEmpty()) {
        if (!canWriteInto(QStringLiteral(".")))
            return refused(QStringLiteral("В рабочую папку %1 нельзя записывать, а с пустым именем дела сканы легли бы "
                                          "в неё.")
                               .arg(shown(QDir::currentPath())));
        return QString();
    }
    const QFileInfo folder(stem);
    if (folder.isSymLink()) {
        return refused(QStringLiteral("Папка дела «%1» — ссылка на другое место, а не папка: сканы ушли бы туда, куда она "
                                      "указывает. Уберите ссылку или переименуйте её.")
                           .arg(shown(stem)));
    }
    if (folder.exists() && !folder.isDir()) {
        return refused(QStringLiteral("На месте папки дела «%1» лежит файл с тем же именем: папку не создать. "
                                      "Переименуйте или уберите этот файл.")
                           .arg(shown(stem)));
    }
    if (folder.isDir() && !canWriteInto(stem)) {
        return refused(QStringLiteral("В папку дела «%1» нельзя записывать (она только для чтения или нет прав): "
                                      "сканы в неё не перенести.")
                           .arg(shown(stem)));
    }
    if (!folder.exists() && !canWriteInto(folder.absolutePath())) {
        return refused(QStringLiteral("Папку дела «%1» не создать: в папку %2 нельзя записывать (она только для чтения "
                                      "или нет прав).")
                           .arg(shown(stem), shown(folder.absolutePath())));
    }
    return QString();
}

QString longNameProblem(const QString& what, const QString& name)
{
    return refused(QStringLiteral("%1 «%2» длиннее, чем допускает файловая система (%3 байт в UTF-8, можно не больше "
                                  "255). Сократите поля имени дела.")
                       .arg(what, shown(name))
                       .arg(name.toUtf8().size()));
}

} // namespace

bool NameFitsFileSystem(const QString& name)
{
#ifdef Q_OS_WIN
    return name.size() <= 255;
#else
    // A UTF-16 unit is at most three bytes of UTF-8 (a pair of them four): short names fit.
    return name.size() <= 85 || name.toUtf8().size() <= 255;
#endif
}

QStringList ProgramFileNames()
{
    return {QStringLiteral("foliant-journal.txt"), QStringLiteral("foliant.ini"), QStringLiteral("foliant.lock")};
}

bool IsProgramFileName(QStringView name)
{
    static const QStringList programFiles = ProgramFileNames();
    // ".foliant-journal.txt.foliant-part": the part file of a write cut short
    const QLatin1String part(".foliant-part");
    if (name.startsWith(QLatin1Char('.')) && name.endsWith(part, PlatformFileNameCase()))
        name = name.mid(1, name.size() - 1 - part.size());
    return isProgramFile(programFiles, name);
}

QString PlanSafetyProblem(const Plan& plan, const JobFields& fields, const QString& stem)
{
    if (!NameFitsFileSystem(stem))
        return longNameProblem(QStringLiteral("Имя папки дела"), stem);
    if (!plan.certificate.isEmpty() && !NameFitsFileSystem(stem + QStringLiteral("_элз.TXT")))
        return longNameProblem(QStringLiteral("Имя файла листа-заверителя"), stem + QStringLiteral("_элз.TXT"));
    if (fields.withsha && !NameFitsFileSystem(stem + QStringLiteral("_sha256.txt")))
        return longNameProblem(QStringLiteral("Имя манифеста"), stem + QStringLiteral("_sha256.txt"));
    const QString unit = unitFolderProblem(stem);
    if (!unit.isEmpty())
        return unit;

    const QString workingFolder = FolderKey(QString());
    QSet<QString> sourceFolders;
    QStringView lastFolder;
    bool inWorkingFolder = false; // the folder of the entries since the folder last changed
    const QChar separator = QDir::separator();
    for (const PlanEntry& entry : plan.entries) {
        // The folder part and the name, as listed ("FRONT/IMG_1.JPG", or a bare name).
        qsizetype cut = entry.source.size() - 1;
        const QChar* const chars = entry.source.constData();
        while (cut >= 0 && chars[cut] != QLatin1Char('/') && chars[cut] != separator)
            --cut;
        const QStringView folder = cut < 0 ? QStringView() : QStringView(entry.source).left(cut);
        const QStringView name = QStringView(entry.source).mid(cut + 1);
        if (entry.link) { // as the listing found it: no second look at each scan
            return refused(QStringLiteral("Файл «%1» — ссылка, а не скан: переименование перенесло бы саму ссылку, "
                                          "а скан остался бы на старом месте. Положите вместо ссылки сам файл.")
                               .arg(shown(entry.source)));
        }
        // Most entries share the folder of the entry before: it is judged once.
        if (sourceFolders.isEmpty() || folder != lastFolder) {
            sourceFolders.insert(folder.toString());
            lastFolder = folder;
            inWorkingFolder = FolderKey(folder.isEmpty() ? QString() : folder.toString()) == workingFolder;
        }
        if (inWorkingFolder && IsProgramFileName(name)) {
            return refused(QStringLiteral("Файл «%1» — служебный файл программы (журнал переименования, настройки "
                                          "или замок рабочей папки), а не скан. Проверьте поля «Формат» и "
                                          "«Исходные файлы в папке».")
                               .arg(shown(entry.source)));
        }
        if (!NameFitsFileSystem(entry.newName))
            return longNameProblem(QStringLiteral("Новое имя файла «%1»").arg(shown(entry.source)), entry.newName);
    }
    // A move takes each scan out of its folder: that folder must let the program change it.
    if (!fields.withcopy) {
        for (const QString& folder : sourceFolders) {
            if (!canWriteInto(folder.isEmpty() ? QStringLiteral(".") : folder)) {
                return refused(QStringLiteral("Из папки исходных файлов %1 нельзя убирать файлы (она только для чтения "
                                              "или нет прав): сканы не перенести. Включите «копия» или разрешите "
                                              "запись в папку.")
                                   .arg(shown(folder)));
            }
        }
    }
    return QString();
}
