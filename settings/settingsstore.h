#pragma once
// The settings store IniPropStorage1: persists named control properties of the main window in
// "foliant.ini" in the working folder, driven by the window's SessionProperties text.

#include <QString>
#include <QStringList>

// What the store needs of a window. Names are matched without regard to letter case.
class PropertyHost {
public:
    enum class Kind { None, CheckState, WholeNumber, Text, Lines };
    virtual ~PropertyHost() = default;
    // The window's name ("Form1"); its own properties are Left, Top, Width, Height.
    virtual QString windowName() const = 0;
    // The name of the control as the window gives it (or the window's name), empty if there is none.
    virtual QString controlName(const QString& name) const = 0;
    // The kind of the property, None when the control has no such property.
    virtual Kind propertyKind(const QString& control, const QString& property) const = 0;
    virtual int wholeNumber(const QString& control, const QString& property) const = 0; // check state: 1/0
    virtual void setWholeNumber(const QString& control, const QString& property, int value) = 0;
    virtual QString text(const QString& control, const QString& property) const = 0;
    virtual void setText(const QString& control, const QString& property, const QString& value) = 0;
    virtual QStringList lines(const QString& control, const QString& property) const = 0;
    virtual void setLines(const QString& control, const QString& property, const QStringList& value) = 0;
    // Called once at the end of every restore, also when it ended early: the moment to check
    // what only makes sense as a whole (e.g. that the restored window lies on a screen).
    virtual void restoreFinished() {}
};

// The entries of the main window's SessionProperties (the 36 of old, then lastlist, preview, withsha,
// findings and the order of the scans), ";"-separated, in their order.
QString FoliantSessionProperties();

class IniPropStorage {
public:
    explicit IniPropStorage(const QString& fileName = QStringLiteral("foliant.ini"),
                            const QString& sessionProperties = FoliantSessionProperties());
    QString fileName() const { return m_fileName; }

    // Restores the persisted properties; a missing file restores nothing. An error while
    // applying a value ends the restore there, silently. A file that exists but cannot be read
    // (not a regular file, unreadable) restores nothing and returns false with a message in
    // Russian naming the file.
    bool restore(PropertyHost& host, QString* error = nullptr) const;
    // Saves them, writing the file atomically. False (with a reason in Russian naming the file)
    // when the file cannot be written.
    bool save(const PropertyHost& host, QString* error = nullptr) const;

private:
    QString m_fileName;
    QString m_sessionProperties;
};
