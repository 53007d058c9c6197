// The file types of the open, save, merge and batch dialogs: what each type is
// called, its suffixes and what it may be used for, the list of the types of
// one capability whose readers the library has, lookup by suffix and the
// filter texts of the file dialogs and of QDir.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// One file type of the dialogs.
class _zel_file_type {
public:
    // Capability bits.
    enum : int { CAN_OPEN = 2, CAN_SAVE = 4, MERGE_SOURCE = 8, MERGE_OUTPUT = 16 };

    // A blank record: id 0, capabilities 1, not listed.
    _zel_file_type();
    _zel_file_type(int id, int capabilities, const QString& description, const QString& name,
                   const QVector<QString>& extensions);
    _zel_file_type(const _zel_file_type& other) = default;
    _zel_file_type& operator=(const _zel_file_type& other) = default;
    virtual ~_zel_file_type();

    // "*.ext" for each extension, separated by single spaces.
    QString patterns() const;

    // The 1-based place of the type's entry in the last filter built from its
    // list; 0 until then.
    int position = 0;
    // 1 BMP, 2 JPEG, 3 TIFF, 6 HDR/PIC, 7 QOR, 8 OpenEXR, 9 RAW.
    int id = 0;
    // A set of the capability bits.
    int capabilities = 1;
    // The text shown in filters ("JPEG").
    QString description;
    // The library's format key, the name of the input driver ("jpeg").
    QString name;
    // Lower case, without the point.
    QVector<QString> extensions;
    // True for every type a list builds; only listed types enter filters.
    bool listed = false;
};

// The file types of one capability, in a fixed order (QOR, BMP, OpenEXR, JPEG,
// HDR/PIC, RAW, TIFF), keeping only the types whose reader the library has.
class _file_type_list {
public:
    // Mode 1 takes every type, any other mode the types that share a bit with
    // it (2 open, 4 save, 8 merge source, 16 merge output). The library's
    // readers are asked through the facade (_zelinstance), which starts the
    // library if it has not been started yet.
    explicit _file_type_list(int mode);
    // The same for the given reader names instead of the library's (names
    // the table does not know are passed over).
    _file_type_list(int mode, const QStringList& driver_names);

    int mode() const { return mode_; }
    const QVector<_zel_file_type>& types() const { return types_; }

    // The first type whose extensions hold the suffix, or whose name equals
    // it, in any letter case ("JPG", "Nef"). Throws std::runtime_error
    // "Unsupported file type" when none does.
    _zel_file_type find_by_suffix(const QString& suffix) const;
    // The id of find_by_suffix, 0 when it throws.
    int type_id_of(const QString& suffix) const;
    // The format key of find_by_suffix; its error passes through.
    QString format_key_of(const QString& suffix) const;

    // The file-dialog filter: "<description> <word> (<patterns>);;" per type,
    // the word being tr("images") for modes 2, 4 and 8 and empty otherwise.
    // For mode 2 with with_all, an entry of all supported images comes first
    // and "All files (*)" last. Numbers the types' positions 1, 2, ...
    QString filter(bool with_all);
    // "<description> images (<patterns>)" of the type with that id; an empty
    // text when the list has no such type, a null text for id 10.
    QString type_filter(int id) const;
    // "*.ext" of every extension of every type, in list order: name filters
    // for QDir, whose matching ignores letter case unless told otherwise.
    QStringList name_filters() const;

    // The names of the library's readers, in the order of its input
    // description.
    static QStringList library_driver_names();

private:
    void build(const QStringList& driver_names);

    QVector<_zel_file_type> types_;
    int mode_;
};
