/*
 * Implements IniPropStorage by mapping each SessionProperties entry, resolved through the host, to
 * keys under the section "TApplication.<window name>". A scalar property becomes the key
 * "<control>_<property>". A Lines property gets its own section "<main>.<key>" holding Count and
 * Item0 to Item(Count-1). Both restore and save load the file first. Save then changes only the
 * keys it owns, so everything else that was loaded is written back. Restore always ends with
 * host.restoreFinished().
 */
#include "settings/settingsstore.h"

#include "settings/inifile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A hand-edited Count can be anything; the editors are one-line fields, so this many lines is
// already far beyond any real content and keeps a huge Count from exhausting memory.
constexpr int kMaxRestoredLines = 10000;

// One resolved entry; the property keeps the spelling of the SessionProperties text, so it becomes
// part of the key as written there.
struct Entry {
    QString control; // as the window names it
    QString property;
};

// Splits at ";" and skips empty pieces. A piece without "." is a property of the window, so "Left"
// becomes "Form1.Left". The control is resolved through host.controlName, so "OPIC.Text" yields
// control "Opic" and key "Opic_Text". An unknown control drops the piece.
QList<Entry> BuildEntries(const QString& sessionProperties, const PropertyHost& host)
{
    QList<Entry> entries;
    const QString windowName = host.windowName();
    const QStringList pieces = sessionProperties.split(QLatin1Char(';'));
    for (QString piece : pieces) {
        if (piece.isEmpty())
            continue;
        if (!piece.contains(QLatin1Char('.')))
            piece = windowName + QLatin1Char('.') + piece;
        // The first dot splits the piece: "a.b.c" gives control "a" and property "b.c".
        const int dot = piece.indexOf(QLatin1Char('.'));
        const QString control = IniFile::trimControls(piece.left(dot));
        const QString property = IniFile::trimControls(piece.mid(dot + 1));
        // A piece such as ".Text" or "delo." has an empty side after trimming and is skipped.
        if (control.isEmpty() || property.isEmpty())
            continue;
        const QString name = host.controlName(control);
        if (name.isEmpty())
            continue;
        entries.append({name, property});
    }
    return entries;
}

QString MainSection(const PropertyHost& host)
{
    return QStringLiteral("TApplication.") + host.windowName();
}

QString KeyOf(const Entry& entry)
{
    return entry.control + QLatin1Char('_') + entry.property;
}

// Parses decimal text after trimming. Empty text, trailing characters ("12abc") or a number
// outside int all give 0.
int ToWholeNumber(const QString& text)
{
    bool ok = false;
    const int value = IniFile::trimControls(text).toInt(&ok, 10);
    return ok ? value : 0;
}

// Names the file by its absolute path in the platform's separators, so the message is the same
// whatever the working folder.
QString SaveError(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Не удалось сохранить настройки в файл «%1»: %2")
        .arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()), reason);
}

} // namespace

// The order of the list is the order in which entries are restored and saved. New keys therefore
// enter the file in this order.
QString FoliantSessionProperties()
{
    static const char* const entries[] = {
        "add.Visible",           "addzero.Checked",       "delo.Text",
        "ext.Text",              "fond.Text",             "Height",
        "isDelo.Checked",        "isFond.Checked",        "isOpic.Checked",
        "isPrefix.Checked",      "isRazvorot.Checked",    "isRezhim.Checked",
        "isViddoc.Checked",      "Left",                  "list.Text",
        "literalist.Lines",      "lzok.Checked",          "oborotlist.Lines",
        "Opic.Text",             "passlist.Lines",        "prefix.Text",
        "RadioButton10.Checked", "RadioButton11.Checked", "RadioButton12.Checked",
        "RadioButton7.Checked",  "RadioButton8.Checked",  "RadioButton9.Checked",
        "RadioGroup2.ItemIndex", "razvorot.ItemIndex",    "result.Text",
        "rezhim.ItemIndex",      "Top",                   "vidnum.ItemIndex",
        "Width",                 "withcopy.Checked",      "showhlp.Checked",
        "lastlist.Text",         "preview.Checked",       "withsha.Checked",
        "findings.Checked",
        // The operator's order of the scans: the numbered ones, then those left out.
        "order.Lines",           "leftout.Lines",
    };
    QStringList list;
    for (const char* entry : entries)
        list.append(QLatin1String(entry));
    return list.join(QLatin1Char(';'));
}

IniPropStorage::IniPropStorage(const QString& fileName, const QString& sessionProperties)
    : m_fileName(fileName), m_sessionProperties(sessionProperties)
{
}

// A missing file loads as an empty document, so every lookup below falls back to the present value
// and the host keeps what it has.
bool IniPropStorage::restore(PropertyHost& host, QString* error) const
{
    IniFile ini;
    QString reason;
    if (!ini.load(m_fileName, nullptr, &reason)) {
        // Every read gives its default; the save refuses to write over the file as well.
        if (error) {
            *error = QStringLiteral("Не удалось прочитать настройки из файла «%1»: %2.")
                         .arg(QDir::toNativeSeparators(QFileInfo(m_fileName).absoluteFilePath()), reason);
        }
        // Called on this early return as well, because hosts rely on it ending every restore.
        host.restoreFinished();
        return false;
    }
    const QString main = MainSection(host);
    // Catches any exception thrown while applying values; the loop stops there, but
    // restoreFinished still runs and restore still returns true.
    try {
        for (const Entry& entry : BuildEntries(m_sessionProperties, host)) {
            const PropertyHost::Kind kind = host.propertyKind(entry.control, entry.property);
            const QString key = KeyOf(entry);
            switch (kind) {
            case PropertyHost::Kind::None:
                break;
            case PropertyHost::Kind::CheckState:
            case PropertyHost::Kind::WholeNumber: {
                // The present value is the default, so a missing key sets the property to itself;
                // a value that does not parse becomes 0.
                const QString present = QString::number(host.wholeNumber(entry.control, entry.property));
                host.setWholeNumber(entry.control, entry.property, ToWholeNumber(ini.value(main, key, present)));
                break;
            }
            case PropertyHost::Kind::Text: {
                const QString present = host.text(entry.control, entry.property);
                // Restored text is trimmed of control characters, as save trims it; a missing key
                // writes back the present text, trimmed.
                host.setText(entry.control, entry.property, IniFile::trimControls(ini.value(main, key, present)));
                break;
            }
            case PropertyHost::Kind::Lines: {
                // For example, "TApplication.Form1.order_Lines".
                const QString section = main + QLatin1Char('.') + key;
                // A missing section reads Count "0", so the host's lines stay unchanged. A
                // negative Count also gives nothing, and a huge Count is capped. A missing Item
                // key reads as an empty line.
                const int count = qMin(ToWholeNumber(ini.value(section, QStringLiteral("Count"), QStringLiteral("0"))),
                                       kMaxRestoredLines);
                if (count > 0) {
                    QStringList lines;
                    lines.reserve(count);
                    for (int i = 0; i < count; ++i)
                        lines.append(ini.value(section, QStringLiteral("Item") + QString::number(i)));
                    host.setLines(entry.control, entry.property, lines);
                }
                break;
            }
            }
        }
    } catch (...) {
        // A value that cannot be applied ends the restore; what was applied stays.
    }
    host.restoreFinished();
    return true;
}

bool IniPropStorage::save(const PropertyHost& host, QString* error) const
{
    IniFile ini;
    QString reason;
    // Loading first keeps comments, foreign sections and keys, which are written back with the new
    // values.
    if (!ini.load(m_fileName, nullptr, &reason)) {
        // Writing over a file we could not read would lose what it holds.
        if (error)
            *error = SaveError(m_fileName, reason);
        return false;
    }
    const QString main = MainSection(host);
    for (const Entry& entry : BuildEntries(m_sessionProperties, host)) {
        const QString key = KeyOf(entry);
        switch (host.propertyKind(entry.control, entry.property)) {
        case PropertyHost::Kind::None:
            break;
        case PropertyHost::Kind::CheckState:
            // Check states are stored as exactly 1 or 0, so a host reporting 2 still writes "1".
            ini.setValue(main, key,
                         host.wholeNumber(entry.control, entry.property) != 0 ? QStringLiteral("1")
                                                                              : QStringLiteral("0"));
            break;
        case PropertyHost::Kind::WholeNumber:
            ini.setValue(main, key, QString::number(host.wholeNumber(entry.control, entry.property)));
            break;
        case PropertyHost::Kind::Text:
            ini.setValue(main, key, IniFile::trimControls(host.text(entry.control, entry.property)));
            break;
        case PropertyHost::Kind::Lines: {
            const QString section = main + QLatin1Char('.') + key;
            // Removing the old section first drops stale items: five stored items followed by a
            // save of three leave no Item3 or Item4. The section is then added again at the end of
            // the document. An empty list leaves no section, and restore then keeps the host's
            // lines as they are.
            ini.removeSection(section, true);
            const QStringList lines = host.lines(entry.control, entry.property);
            if (!lines.isEmpty()) {
                ini.setValue(section, QStringLiteral("Count"), QString::number(lines.size()));
                for (int i = 0; i < lines.size(); ++i)
                    ini.setValue(section, QStringLiteral("Item") + QString::number(i), lines.at(i));
            }
            break;
        }
        }
    }
    // The document is written as a whole; on failure the message names the file and gives the
    // reason.
    if (!ini.save(m_fileName, &reason)) {
        if (error)
            *error = SaveError(m_fileName, reason);
        return false;
    }
    return true;
}
