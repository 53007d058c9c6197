// The operations history a saved image carries: one entry per save, in the
// working image's external metadata block "Operations History", each naming
// the software, its version, the time and the operation lines in recipe
// notation.
#pragma once

#include <string>

#include <QString>
#include <QStringList>

#include <zel/image/meta_collection.h>

namespace zel::image {
class _internal_image;
}

// The name of the metadata block that holds the entries.
const char* operations_history_block_name();

// Adds an entry for `lines` to the image's history, stamped with the
// application's name and version and the local time "yyyy-MM-dd hh:mm:ss".
// `entry_key` names the entry this document wrote last (empty before its
// first save): that entry is replaced rather than kept, so saving one open
// document twice leaves one entry. On return `entry_key` names the new entry.
// Does nothing when `lines` is empty. Library errors propagate.
void append_operations_history(zel::image::_internal_image& image, const QStringList& lines,
                               QString& entry_key);

// The image's history entries that can be read and whose lines translate to
// the current operation vocabulary, with version texts normalised ("2, 15, 0"
// becomes "2.15.0"). Entries that fail are left out; a missing image or block
// gives an empty collection. Never throws for a bad entry.
zel::image::_meta_collection read_operations_history(const zel::image::_internal_image* image);

// Rewrites the decimal numbers inside the parentheses of an operation line
// with `decimals` fixed decimals, for display: "Brightness(0.5, 12)" becomes
// "Brightness(0.500, 12)". Arguments without a leading number (words) drop
// out when the line is rewritten. Returns false, leaving the line alone, when
// it has no parenthesised group.
bool format_history_numbers(int decimals, std::wstring& line);
