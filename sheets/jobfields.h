#pragma once
// The values of one job, as the main window holds them at the moment a button is pressed.
// Defaults are the window's design values.

#include <QString>
#include <QStringList>

struct JobFields {
    // Edits
    QString prefix;
    QString viddoc = QStringLiteral("Д");
    QString fond;
    QString Opic;
    QString delo;
    QString list = QStringLiteral("0");
    QString ext = QStringLiteral("JPG");
    QString front = QStringLiteral("FRONT");
    // The unit's last sheet as the paper certifying sheet gives it ("по" beside «Лист»); empty:
    // the count of scans is not checked.
    QString lastlist;

    // Drop-down lists, by selected item index (-1: nothing selected)
    int vidnum = 0;
    int razvorot = 0;
    int rezhim = 0;

    // Check boxes
    bool isPrefix = true;
    bool isViddoc = true;
    bool isFond = true;
    bool isOpic = true;
    bool isDelo = true;
    bool isRezhim = false;
    bool lzok = true;
    bool addzero = false;
    bool withcopy = false;
    bool withsha = false; // write the SHA-256 manifest at Rename

    // List editors: all their lines. The design content is one empty line; an editor
    // cleared by New holds no line at all (an empty list).
    QStringList passlist{QString()};
    QStringList literalist{QString()};
    QStringList oborotlist{QString()};

    // The operator's order of the scans (file names): `order` the numbered ones in numbering
    // order, `leftout` those left out of the plan. Both empty: the natural order.
    QStringList order;
    QStringList leftout;

    // The selected text of `rezhim`, empty when the index is outside its items.
    QString rezhimText() const;

    // The first line of a list editor, or empty text when it holds no line.
    static QString firstLine(const QStringList& lines) { return lines.isEmpty() ? QString() : lines.first(); }
};

// Items of the drop-down lists, in their order.
const QStringList& VidnumItems();   // "Развороты", "Лицевые _1", "Оборотные _2"
const QStringList& RazvorotItems(); // "8~9_3", "8_2_9_1", "8об-9"
const QStringList& RezhimItems();   // "цв", "с", "чб"
