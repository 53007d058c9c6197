// The swap file store: records at 64-bit offsets, the failure texts, and the
// file's lifetime.
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/file_serializer.h"

namespace {

// Runs f and returns the message of any std::runtime_error it throws, or "(no error)" if it
// returns normally, so the tests can compare failure texts as strings. Only runtime_error is
// caught; any other exception leaves the test.
template <typename F>
std::string serializer_error_of(F&& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(FileSerializer, ImageStateRecordRoundTrip) {
    // A 2 x 1 image state: width, height, B0, then three planes of 2 floats.
    auto s = _file_serializer::create();
    // Each write moves offset forward by its count: 4 + 4 + 4 + 3 * 8 = 36 bytes, and the file is
    // exactly that long.
    const std::int32_t width = 2, height = 1;
    const float B0 = 0.18f;
    const float planes[3][2] = {{0.5f, 1.5f}, {-0.25f, 0.25f}, {0.125f, -0.125f}};
    qint64 offset = 0;
    s->write(&width, 4, offset);
    s->write(&height, 4, offset);
    s->write(&B0, 4, offset);
    for (const auto& plane : planes) s->write(plane, sizeof plane, offset);
    EXPECT_EQ(offset, 36);
    EXPECT_EQ(QFileInfo(s->file_name()).size(), 36);

    // Reading from 0 with the same counts gives back every value bit for bit and leaves offset at
    // 36 again.
    offset = 0;
    std::int32_t w = 0, h = 0;
    float b0 = 0;
    float back[3][2] = {};
    s->read(&w, 4, offset);
    s->read(&h, 4, offset);
    s->read(&b0, 4, offset);
    for (auto& plane : back) s->read(plane, sizeof plane, offset);
    EXPECT_EQ(offset, 36);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(b0, B0);
    EXPECT_EQ(std::memcmp(back, planes, sizeof planes), 0);

    // Writing again from 0 overwrites in place.
    offset = 0;
    // Overwriting 4 bytes at offset 0 does not shorten the file: its size stays 36.
    const std::int32_t seven = 7;
    s->write(&seven, 4, offset);
    offset = 0;
    s->read(&w, 4, offset);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(QFileInfo(s->file_name()).size(), 36);
}

TEST(FileSerializer, ReadPastTheEndFailsAndKeepsTheOffset) {
    auto s = _file_serializer::create();
    const char twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    qint64 offset = 0;
    s->write(twelve, 12, offset);
    char buffer[16];
    struct {
        qint64 offset;
        qint64 count;
    } cases[] = {{0, 13}, {8, 8}, {12, 1}, {100, 4}};
    for (const auto& c : cases) {
        qint64 at = c.offset;
        EXPECT_EQ(serializer_error_of([&] { s->read(buffer, c.count, at); }), "Can't read temporary file")
            << c.offset << " + " << c.count;
        EXPECT_EQ(at, c.offset);
    }
    // A read that lies wholly inside the file, bytes 4 to 11, moves offset to 12 and fills the
    // buffer with the values 5 to 12.
    qint64 at = 4;
    s->read(buffer, 8, at);
    EXPECT_EQ(at, 12);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(buffer[7], 12);
}

TEST(FileSerializer, FileIsRemovedOnDestruction) {
    QString name;
    {
        // The file exists as soon as create() returns. Leaving this scope destroys the serializer
        // and removes the file.
        auto s = _file_serializer::create();
        name = s->file_name();
        ASSERT_FALSE(name.isEmpty());
        EXPECT_TRUE(QFile::exists(name));
        qint64 offset = 0;
        s->write("abc", 3, offset);
        // Closing keeps the file; the next access reopens it.
        s->close();
        EXPECT_TRUE(QFile::exists(name));
        char back[3];
        offset = 0;
        s->read(back, 3, offset);
        EXPECT_EQ(std::string(back, 3), "abc");
    }
    EXPECT_FALSE(QFile::exists(name));
}

TEST(FileSerializer, UnopenedSerializerOpensOnFirstWrite) {
    // A default-constructed serializer has no file name until its first write creates the file.
    _file_serializer s;
    EXPECT_TRUE(s.file_name().isEmpty());
    qint64 offset = 0;
    s.write("x", 1, offset);
    EXPECT_TRUE(QFile::exists(s.file_name()));
    s.serialize();  // nothing in the base class
    s.deserialize();
}

TEST(FileSerializer, RecordBeyondFourGigabytesOfOffset) {
    // Offsets past 2^31 and 2^32 (a 179 Mpx image state is larger than 2 GiB);
    // the file stays sparse.
    auto s = _file_serializer::create();
    // Starts at 3 GiB (past 2^31) and at 4 GiB + 12 (past 2^32). Each record of 1024 floats is
    // 4096 bytes, so offset ends at start + 4096. The values depend on start % 7, so the two
    // records differ.
    for (const qint64 start : {qint64(3) << 30, (qint64(4) << 30) + 12}) {
        std::vector<float> record(1024);
        for (std::size_t i = 0; i < record.size(); ++i) record[i] = float(i) * 0.5f + float(start % 7);
        qint64 offset = start;
        s->write(record.data(), qint64(record.size() * sizeof(float)), offset);
        EXPECT_EQ(offset, start + 4096);
        std::vector<float> back(record.size());
        offset = start;
        s->read(back.data(), qint64(back.size() * sizeof(float)), offset);
        EXPECT_EQ(back, record);
    }
}

// A negative offset or count throws the write or read text and leaves offset unchanged.
TEST(FileSerializer, NegativeCountOrOffsetIsRefused) {
    auto s = _file_serializer::create();
    char b[4] = {};
    qint64 offset = -1;
    EXPECT_EQ(serializer_error_of([&] { s->write(b, 4, offset); }), "Error writing bytes to file");
    EXPECT_EQ(offset, -1);
    offset = 0;
    EXPECT_EQ(serializer_error_of([&] { s->write(b, -4, offset); }), "Error writing bytes to file");
    EXPECT_EQ(serializer_error_of([&] { s->read(b, -4, offset); }), "Can't read temporary file");
    EXPECT_EQ(offset, 0);
}

TEST(FileSerializer, ParallelReadEqualsThePlainRead) {
    // Record sizes below, at and around the size from which the read is
    // split into pieces (16 MB), at an odd offset, and reads that run past
    // the end of the file.
    auto s = _file_serializer::create();
    // 40 MiB + 13 bytes, filled from a seeded linear congruential generator using the top byte of
    // each state. The data is therefore irregular but the same on every run, so a piece read to
    // the wrong place would show.
    const qint64 total = (qint64(40) << 20) + 13;
    std::vector<unsigned char> data(static_cast<std::size_t>(total));
    std::uint32_t state = 12345;
    for (auto& byte : data) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    qint64 offset = 0;
    s->write(data.data(), total, offset);

    struct {
        qint64 offset;
        qint64 count;
    } cases[] = {{0, 1},
                 {0, (qint64(16) << 20) - 1},
                 {7, qint64(16) << 20},
                 {3, (qint64(16) << 20) + 1},
                 {11, total - 11},
                 {0, total}};
    for (const auto& c : cases) {
        // The parallel buffer starts as 0xAB while the plain one starts as 0, so any byte
        // read_parallel leaves unwritten breaks the equality.
        std::vector<unsigned char> plain(static_cast<std::size_t>(c.count)), parallel(plain.size(), 0xAB);
        qint64 at = c.offset;
        s->read(plain.data(), c.count, at);
        qint64 at_parallel = c.offset;
        s->read_parallel(parallel.data(), c.count, at_parallel);
        EXPECT_EQ(at_parallel, at) << c.offset << " + " << c.count;
        EXPECT_EQ(plain, parallel) << c.offset << " + " << c.count;
        EXPECT_EQ(std::memcmp(parallel.data(), data.data() + c.offset, parallel.size()), 0);
    }

    std::vector<unsigned char> buffer(static_cast<std::size_t>(total) + 1);
    // Each request is one byte longer than what remains after start. For the last start the count
    // is exactly 16 MiB and ends one byte past the file. All three throw and keep the offset.
    for (const qint64 start : {qint64(0), qint64(5), total - (qint64(16) << 20) + 1}) {
        qint64 at = start;
        EXPECT_EQ(serializer_error_of([&] { s->read_parallel(buffer.data(), total - start + 1, at); }),
                  "Can't read temporary file")
            << start;
        EXPECT_EQ(at, start);
    }
    qint64 negative = -1;
    EXPECT_EQ(serializer_error_of([&] { s->read_parallel(buffer.data(), qint64(20) << 20, negative); }),
              "Can't read temporary file");
    EXPECT_EQ(negative, -1);
}
