#pragma once
// The settings store's view of a JobFields record and a window geometry, for the headless
// front end: the same store code fills the defaults of foliant-cli.

#include "settings/settingsstore.h"
#include "sheets/jobfields.h"

#include <QRect>

class JobFieldsPropertyHost : public PropertyHost {
public:
    explicit JobFieldsPropertyHost(JobFields& fields) : m_fields(fields) {}
    QString windowName() const override { return QStringLiteral("Form1"); }
    QString controlName(const QString& name) const override;
    Kind propertyKind(const QString& control, const QString& property) const override;
    int wholeNumber(const QString& control, const QString& property) const override;
    void setWholeNumber(const QString& control, const QString& property, int value) override;
    QString text(const QString& control, const QString& property) const override;
    void setText(const QString& control, const QString& property, const QString& value) override;
    QStringList lines(const QString& control, const QString& property) const override;
    void setLines(const QString& control, const QString& property, const QStringList& value) override;
    // The window's Left, Top, Width, Height (design values by default).
    QRect geometry{404, 114, 842, 509};
    bool showhlp = true;
    bool preview = false; // the preview panel beside the plan
    bool findings = true; // the findings list under the plan
private:
    JobFields& m_fields;
};
