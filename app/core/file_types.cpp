/*
 * Filters a fixed table of file types down to those that match a capability mode and whose reader
 * the library reports, keeping the table's order. Lookups then match suffixes or format keys in
 * any letter case. filter() builds the dialog text and also numbers each listed type's position,
 * so positions mean something only after it has run.
 */
#include "core/file_types.h"

#include <QObject>

#include <stdexcept>
#include <string>

#include <zel/config_node.h>
#include <zel/io/io_driver.h>

#include "core/zelinstance.h"

namespace {

// Every file type, in the order of the lists and filters.
const QVector<_zel_file_type>& all_types() {
    // Built once, on first use. Each row holds the id, the capability bits, the description, the
    // format key and the extensions.
    static const QVector<_zel_file_type> types{
        {7, 22, "QOR", "qor", {"qor"}},
        {1, 6, "BMP", "bmp", {"bmp"}},
        {8, 22, "OpenEXR", "exr", {"exr"}},
        {2, 14, "JPEG", "jpeg", {"jpg", "jpeg"}},
        {6, 2, "HDR/PIC", "pic", {"pic", "hdr"}},
        {9, 10, "RAW", "raw", {"3fr", "arw", "crw", "cr2", "dcr", "dng", "kdc", "k25", "mef", "mrw",
                               "nef", "raw", "raf", "rw2", "orf", "pef", "pnx", "sfr", "sr2"}},
        {3, 30, "TIFF 8/16/32 bpc", "tiff", {"tif", "tiff"}},
    };
    return types;
}

QString images_word() { return QObject::tr("images"); }

}  // namespace

_zel_file_type::_zel_file_type() = default;

_zel_file_type::_zel_file_type(int id_, int capabilities_, const QString& description_,
                               const QString& name_, const QVector<QString>& extensions_)
    : id(id_), capabilities(capabilities_), description(description_), name(name_),
      extensions(extensions_) {}

_zel_file_type::~_zel_file_type() = default;

QString _zel_file_type::patterns() const {
    QString result;
    // Every pattern gets a trailing space, and trimmed() drops the last one. An empty extension
    // list gives an empty text.
    for (const QString& extension : extensions) result += QString("*.%1%2").arg(extension, " ");
    return result.trimmed();
}

_file_type_list::_file_type_list(int mode) : mode_(mode) { build(library_driver_names()); }

_file_type_list::_file_type_list(int mode, const QStringList& driver_names) : mode_(mode) {
    build(driver_names);
}

QStringList _file_type_list::library_driver_names() {
    // The facade starts the library (and with it the format drivers) on its
    // first use; the input description then has a subnode per reader.
    _zelinstance::get_instance();
    zel::_config_node description("input", "");
    zel::io::input_driver_describe(description);
    QStringList names;
    // These subnode keys are the reader names that build compares with the table's format keys.
    for (const auto& entry : description.get_subnodes()) names.append(QString::fromStdString(entry.first));
    return names;
}

void _file_type_list::build(const QStringList& driver_names) {
    // The table's order, not the readers' (the library registers them in its
    // probing order): the dialogs always show the types alike.
    for (const _zel_file_type& known : all_types()) {
        if (!driver_names.contains(known.name)) continue;
        // A type passes when its bits share one with the mode: mode 16 drops JPEG (14 has no 16
        // bit) but keeps QOR (22).
        if (mode_ != 1 && (mode_ & known.capabilities) == 0) continue;
        _zel_file_type type = known;
        type.listed = true;
        type.position = 0;
        types_.append(type);
    }
}

_zel_file_type _file_type_list::find_by_suffix(const QString& suffix) const {
    const QString wanted = suffix.toLower();
    for (const _zel_file_type& type : types_) {
        // The format key is checked before the extensions, and the first type in list order wins.
        if (type.name.toLower() == wanted) return type;
        for (const QString& extension : type.extensions)
            if (extension.toLower() == wanted) return type;
    }
    throw std::runtime_error("Unsupported file type");
}

int _file_type_list::type_id_of(const QString& suffix) const {
    try {
        return find_by_suffix(suffix).id;
    } catch (const std::exception&) {
        // An unknown suffix gives 0 instead of the exception.
        return 0;
    }
}

QString _file_type_list::format_key_of(const QString& suffix) const { return find_by_suffix(suffix).name; }

QString _file_type_list::filter(bool with_all) {
    // Only the open, save and merge-source modes add the translated word; every other mode leaves
    // it empty.
    const QString word = (mode_ == 2 || mode_ == 4 || mode_ == 8) ? images_word() : QString();
    QString result;
    QString all_patterns;
    int number = 0;
    for (_zel_file_type& type : types_) {
        if (!type.listed) continue;
        const QString patterns = type.patterns();
        result += QString("%1 %2 (%3);;").arg(type.description, word, patterns);
        // Positions count listed types from 1 and are rewritten on every call, which is why filter
        // is not const.
        type.position = ++number;
        if (!all_patterns.isEmpty()) all_patterns += ' ';
        all_patterns += patterns;
    }
    // The combined entry joins the patterns of every listed type with single spaces.
    if (mode_ == 2 && with_all) {
        result = QString("%1 (%2);;").arg(QObject::tr("All supported images"), all_patterns) + result;
        result += QString("%1 (*)").arg(QObject::tr("All files"));
    }
    return result;
}

QString _file_type_list::type_filter(int id) const {
    // The null QString, unlike the empty but non-null text returned below, reports isNull().
    if (id == 10) return QString();
    for (const _zel_file_type& type : types_)
        if (type.id == id) return QString("%1 %2 (%3)").arg(type.description, images_word(), type.patterns());
    return QString("");
}

QStringList _file_type_list::name_filters() const {
    QStringList filters;
    for (const _zel_file_type& type : types_)
        for (const QString& extension : type.extensions) filters.append(QString("*.%1").arg(extension));
    return filters;
}
