/*
 * Serves the settings store's PropertyHost calls from a JobFields record and a few host fields
 * instead of widgets. Four tables bind control names to pointers to JobFields members, one table
 * per persisted property (Text, ItemIndex, Checked, Lines). Each method checks the window name
 * first, then searches the tables, then showhlp, preview and findings. It reads or writes the
 * member through the matching pointer. The window's geometry and those three flags are stored on
 * the host itself, not in JobFields.
 */
#include "settings/jobfieldshost.h"
#include "settings/windowgeometry.h"

namespace {

using Kind = PropertyHost::Kind;

// Binds a control name to the JobFields string that its Text property reads and writes.
struct TextField {
    const char* name;
    QString JobFields::*member;
};
const TextField kTextFields[] = {
    {"prefix", &JobFields::prefix}, {"viddoc", &JobFields::viddoc}, {"fond", &JobFields::fond},
    {"Opic", &JobFields::Opic},     {"delo", &JobFields::delo},     {"list", &JobFields::list},
    {"ext", &JobFields::ext},       {"front", &JobFields::front},
    {"lastlist", &JobFields::lastlist},
};

// `items` returns the control's list of choices; its size is the bound that setWholeNumber checks
// before accepting an index.
struct IndexField {
    const char* name;
    int JobFields::*member;
    const QStringList& (*items)();
};
const IndexField kIndexFields[] = {
    {"vidnum", &JobFields::vidnum, &VidnumItems},
    {"razvorot", &JobFields::razvorot, &RazvorotItems},
    {"rezhim", &JobFields::rezhim, &RezhimItems},
};

// Binds a control name to the JobFields flag that its Checked property persists as 1 or 0.
struct CheckField {
    const char* name;
    bool JobFields::*member;
};
const CheckField kCheckFields[] = {
    {"isPrefix", &JobFields::isPrefix}, {"isViddoc", &JobFields::isViddoc},
    {"isFond", &JobFields::isFond},     {"isOpic", &JobFields::isOpic},
    {"isDelo", &JobFields::isDelo},     {"isRezhim", &JobFields::isRezhim},
    {"lzok", &JobFields::lzok},         {"addzero", &JobFields::addzero},
    {"withcopy", &JobFields::withcopy}, {"withsha", &JobFields::withsha},
};

// Binds a control name to the JobFields string list that its Lines property persists as Count and
// Item keys.
struct LinesField {
    const char* name;
    QStringList JobFields::*member;
};
const LinesField kLinesFields[] = {
    {"passlist", &JobFields::passlist},
    {"literalist", &JobFields::literalist},
    {"oborotlist", &JobFields::oborotlist},
    {"order", &JobFields::order},
    {"leftout", &JobFields::leftout},
};

// Labels of the window: known by name, without a persisted property.
const char* const kLabels[] = {"isVidnum", "isRazvorot", "isExt", "isList", "Label5",
                               "Label6",   "Label7",     "Label11", "Label8"};

const char kShowhlp[] = "showhlp";
const char kPreview[] = "preview";
const char kFindings[] = "findings"; // the findings list under the plan

// Forwards to SameName, so every table lookup and property test compares names in the same way.
bool Same(const QString& a, const char* b)
{
    return SameName(a, b);
}

// Linear search through one table: the first entry whose name matches, or nullptr. A name appears
// in only one of the tables, so the order in which callers search them does not change the result.
template <typename Field, size_t N>
const Field* Find(const Field (&fields)[N], const QString& name)
{
    for (const Field& field : fields) {
        if (Same(name, field.name))
            return &field;
    }
    return nullptr;
}

} // namespace

// Returns the table's own spelling of a known name, for example "OPIC" gives "Opic", so INI keys
// are built the same way whatever the SessionProperties text says. An empty result makes the store
// drop the entry.
QString JobFieldsPropertyHost::controlName(const QString& name) const
{
    if (name.compare(windowName(), Qt::CaseInsensitive) == 0)
        return windowName();
    if (const auto* field = Find(kTextFields, name))
        return QLatin1String(field->name);
    if (const auto* field = Find(kIndexFields, name))
        return QLatin1String(field->name);
    if (const auto* field = Find(kCheckFields, name))
        return QLatin1String(field->name);
    if (const auto* field = Find(kLinesFields, name))
        return QLatin1String(field->name);
    if (Same(name, kShowhlp))
        return QLatin1String(kShowhlp);
    if (Same(name, kPreview))
        return QLatin1String(kPreview);
    if (Same(name, kFindings))
        return QLatin1String(kFindings);
    // Labels get a name, so their entries are kept, but propertyKind gives None for them, so
    // nothing is read or written.
    for (const char* label : kLabels) {
        if (Same(name, label))
            return QLatin1String(label);
    }
    return QString();
}

// Each table accepts exactly one property name; any other pairing gives None and is skipped, for
// example "delo.Checked".
PropertyHost::Kind JobFieldsPropertyHost::propertyKind(const QString& control, const QString& property) const
{
    if (control.compare(windowName(), Qt::CaseInsensitive) == 0)
        return IsWindowGeometryProperty(property) ? Kind::WholeNumber : Kind::None;
    if (Find(kTextFields, control))
        return Same(property, "Text") ? Kind::Text : Kind::None;
    if (Find(kIndexFields, control))
        return Same(property, "ItemIndex") ? Kind::WholeNumber : Kind::None;
    // The three host flags are persisted like check boxes, under "Checked".
    if (Find(kCheckFields, control) || Same(control, kShowhlp) || Same(control, kPreview) || Same(control, kFindings))
        return Same(property, "Checked") ? Kind::CheckState : Kind::None;
    if (Find(kLinesFields, control))
        return Same(property, "Lines") ? Kind::Lines : Kind::None;
    return Kind::None;
}

// Serves both WholeNumber and CheckState reads; check states come back as 1 or 0, and an unknown
// control gives 0.
int JobFieldsPropertyHost::wholeNumber(const QString& control, const QString& property) const
{
    if (control.compare(windowName(), Qt::CaseInsensitive) == 0)
        return WindowGeometryValue(geometry, property);
    if (const auto* field = Find(kIndexFields, control))
        return m_fields.*(field->member);
    if (const auto* field = Find(kCheckFields, control))
        return m_fields.*(field->member) ? 1 : 0;
    if (Same(control, kShowhlp))
        return showhlp ? 1 : 0;
    if (Same(control, kPreview))
        return preview ? 1 : 0;
    if (Same(control, kFindings))
        return findings ? 1 : 0;
    return 0;
}

void JobFieldsPropertyHost::setWholeNumber(const QString& control, const QString& property, int value)
{
    if (control.compare(windowName(), Qt::CaseInsensitive) == 0) {
        // The helper returns the whole rectangle with one of its four values replaced, so each
        // call changes only one of Left, Top, Width or Height.
        geometry = WithWindowGeometryValue(geometry, property, value);
        return;
    }
    if (const auto* field = Find(kIndexFields, control)) {
        // Like the window's drop-down lists: only one of the items can be selected.
        if (value >= 0 && value < field->items().size())
            m_fields.*(field->member) = value;
        return;
    }
    if (const auto* field = Find(kCheckFields, control)) {
        // Any nonzero value counts as checked; for example, 2 from a hand-edited file sets the
        // flag to true.
        m_fields.*(field->member) = value != 0;
        return;
    }
    if (Same(control, kShowhlp))
        showhlp = value != 0;
    else if (Same(control, kPreview))
        preview = value != 0;
    else if (Same(control, kFindings))
        findings = value != 0;
}

// The property name is not checked here; the store calls this only after propertyKind has reported
// Text.
QString JobFieldsPropertyHost::text(const QString& control, const QString&) const
{
    const auto* field = Find(kTextFields, control);
    return field ? m_fields.*(field->member) : QString();
}

void JobFieldsPropertyHost::setText(const QString& control, const QString&, const QString& value)
{
    if (const auto* field = Find(kTextFields, control))
        m_fields.*(field->member) = value;
}

// A control that is not in the lines table gives an empty list, which the store saves as no
// section at all.
QStringList JobFieldsPropertyHost::lines(const QString& control, const QString&) const
{
    const auto* field = Find(kLinesFields, control);
    return field ? m_fields.*(field->member) : QStringList();
}

void JobFieldsPropertyHost::setLines(const QString& control, const QString&, const QStringList& value)
{
    if (const auto* field = Find(kLinesFields, control))
        m_fields.*(field->member) = value;
}
