// The temporary file every save writes before it replaces its target.
#pragma once

#include <zel/io/zelstream.h>

#include <memory>
#include <string>

namespace zel::io {

// An output stream on a new file "zell_XXXXXX" created next to the target
// (same folder, so the final step is one rename on one file system), with
// the mode a new file gets (0666 without the umask's bits). Destroying it
// uncommitted closes and removes the file; the target is never touched.
class _tmpofile : public _basic_zelofstream<char> {
public:
    // Raises _nvserror_runtime "Can't create temporary file" when the file
    // cannot be made.
    static std::unique_ptr<_tmpofile> create(const std::wstring& target);

    ~_tmpofile() override;

    // Flushes, syncs and closes the file, each step checked ("Can't write
    // data"); moves an existing target aside to the first free
    // "<target>.bak0".."<target>.bak99" ("Can't backup file '<target>'" when
    // none is free), renames the temporary file to the target ("Can't rename
    // file '<tmp>' to '<target>'", the old file then goes back) and removes
    // the backup. Any failure leaves the target as it was; the temporary file
    // is removed when the object is destroyed.
    virtual void commit(const std::wstring& target) = 0;

    // The temporary file's path; empty after a commit.
    virtual const std::wstring& path() const = 0;

protected:
    _tmpofile();
};

}  // namespace zel::io
