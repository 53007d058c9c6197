// What the update check reads from the maker's version file and how it
// compares versions. The file is an XML document whose first element named
// "NVSStudio" carries the latest version in its attribute "version".
#pragma once

#include <QByteArray>
#include <QString>

// The answer of the version file.
struct update_version_answer {
    // False when the text is not well-formed XML up to the "NVSStudio"
    // element (or up to its end when there is none); `error` then says why.
    bool readable = false;
    // The "version" attribute of the first "NVSStudio" element; empty when the
    // file has no such element.
    QString version;
    QString error;
};

// Reads the version file. Reading stops at the first "NVSStudio" start
// element, so what follows it is not looked at. A document that ends early
// (empty or cut short before that element) is not readable.
update_version_answer read_update_version(const QByteArray& body);

// Whether `latest` names a newer version than `current`: both are split at
// "." and compared component by component as decimal integers (a component
// that is not a number counts as 0) over the length of the shorter one; the
// first differing pair decides. Equal beginnings and an empty `latest` are
// never newer.
bool is_newer_version(const QString& current, const QString& latest);
