#pragma once
// A plain-text editor used as a one-line field for a sheet-number list. It knows the difference
// between one empty line (its design content) and no line at all (after New). Tab and
// Shift+Tab leave it; pasted tabs become spaces.

#include <QPlainTextEdit>
#include <QStringList>

class ListEditor : public QPlainTextEdit {
    Q_OBJECT
    // The settings store reaches the lines through this property.
    Q_PROPERTY(QStringList lines READ lines WRITE setLines)
public:
    explicit ListEditor(QWidget* parent = nullptr);
    // All lines; an empty list when the editor holds no line at all.
    QStringList lines() const;
    // Replaces all lines (an empty list leaves no line at all).
    void setLines(const QStringList& lines);
    void clearLines() { setLines({}); }
    QString firstLine() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    bool m_noLines = false;      // cleared, and nothing typed since
    bool m_settingLines = false; // setLines() at work: its own change is not typing
};
