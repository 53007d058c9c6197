// A private temporary file into which an object parks its bulk data at chosen
// offsets and from which it reads it back. Every parked image state owns one;
// the display bitmap derives from it for its own pixels.
//
// Layout of a parked image state (native little-endian order, from offset 0):
// width (int32), height (int32), B0 (float), then the working image's three
// planes of width x height floats each, row after row. The file has no header
// or checksum and is read only by the process that wrote it.
#pragma once

#include <QtGlobal>

#include <memory>

class QTemporaryFile;

class _file_serializer {
public:
    // The temporary-file object, not opened yet: the first write or read
    // opens it.
    _file_serializer();
    // Closes and deletes the temporary file, which removes it from disk.
    virtual ~_file_serializer();

    _file_serializer(const _file_serializer&) = delete;
    _file_serializer& operator=(const _file_serializer&) = delete;

    // Write the object's data to the file and read it back; nothing in this
    // class.
    virtual void serialize();
    virtual void deserialize();

    // A new serializer whose file is already open for reading and writing;
    // std::runtime_error "Can't create temporary file" when it cannot be.
    static std::unique_ptr<_file_serializer> create();

    // Writes count bytes at offset and advances offset by count; raises
    // std::runtime_error "Error writing bytes to file" when fewer bytes were
    // written. A failed call leaves offset as it was.
    void write(const void* bytes, qint64 count, qint64& offset);
    // Reads count bytes at offset and advances offset by count; raises
    // std::runtime_error "Can't read temporary file" when fewer bytes came
    // back. A failed call leaves offset as it was.
    void read(void* bytes, qint64 count, qint64& offset);
    // As read, with the bytes read in pieces on the library's worker threads
    // when there are many of them (each piece a pread of its own): reading a
    // parked 24 Mpx state back is a copy out of the page cache into fresh
    // memory, which one thread alone does at a fraction of the machine's
    // speed. On failure the buffer's contents are unspecified.
    void read_parallel(void* bytes, qint64 count, qint64& offset);
    // Closes the temporary file (it stays on disk until destruction; the next
    // write or read reopens it).
    void close();

    // The file's path (empty before it was first opened).
    QString file_name() const;

private:
    // Opens the file for reading and writing when it is not open; raises
    // "Can't create temporary file".
    void ensure_open();

    std::unique_ptr<QTemporaryFile> file_;
};
