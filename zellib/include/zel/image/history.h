// The edit history record an image carries in its metadata, and its text form.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zel::image {

// Which software and version made the edits, when, and one text per operation.
//
// Text form (UTF-8, each line ended by a line feed, then the whole text
// escaped as metadata XML escapes text):
//   "Software " software / "Version " version / "Date and time " date and time /
//   one "Operation " line per operation.
// Carriage returns and line feeds inside the texts are written as blanks so a
// value can never split or add a line.
class _history_operations {
public:
    _history_operations();
    _history_operations(const std::wstring& software, const std::wstring& version,
                        const std::wstring& datetime, const std::vector<std::wstring>& operations);

    const std::vector<std::wstring>& get_operations() const { return operations_; }
    const std::wstring& get_datetime() const { return datetime_; }

    // Writes the text form.
    void write(std::ostream& out) const;
    // Reads the text form; a line without its prefix raises _nvserror_runtime
    // "Can't find substring". The operations are replaced only when all lines
    // were read.
    void read(std::istream& in);

    std::wstring software;
    std::wstring version;

private:
    std::wstring datetime_;
    std::vector<std::wstring> operations_;
};

std::ostream& operator<<(std::ostream& out, const _history_operations& history);
std::istream& operator>>(std::istream& in, _history_operations& history);

}  // namespace zel::image
