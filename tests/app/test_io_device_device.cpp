// The Boost.Iostreams device over a QIODevice: seeks and reads through a
// std::istream as the library's readers do.
#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

#include <boost/iostreams/stream_buffer.hpp>

#include <istream>
#include <string>

#include "helpers/image/io_device_device.h"

namespace {

// Calls seek and returns the error text up to its first colon, or the whole text when it has no
// colon; a seek that does not throw returns "(no error)", so the expected text fails to match.
std::string seek_error(IoDeviceDevice& device, boost::iostreams::stream_offset offset,
                       std::ios_base::seekdir direction) {
    try {
        device.seek(offset, direction);
    } catch (const std::ios_base::failure& e) {
        const std::string what = e.what();
        // The library's text may carry a system suffix after ours.
        return what.substr(0, what.find(':'));
    }
    return "(no error)";
}

}  // namespace

TEST(IoDeviceDevice, Seeks) {
    QByteArray bytes("0123456789");
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    IoDeviceDevice device(&buffer);
    // On ten bytes, 0 from the end gives 10, -4 from the end gives 6, +2 from there gives 8, and 3
    // from the start gives 3, so the read that follows yields "345".
    EXPECT_EQ(std::streamoff(device.seek(0, std::ios_base::end)), 10);
    EXPECT_EQ(std::streamoff(device.seek(-4, std::ios_base::end)), 6);
    EXPECT_EQ(std::streamoff(device.seek(2, std::ios_base::cur)), 8);
    EXPECT_EQ(std::streamoff(device.seek(3, std::ios_base::beg)), 3);
    char c[3];
    EXPECT_EQ(device.read(c, 3), 3);
    EXPECT_EQ(std::string(c, 3), "345");

    // 42 is none of beg, cur or end; -20 from the end of ten bytes, like -1 from the start, would
    // land before byte 0.
    EXPECT_EQ(seek_error(device, 0, std::ios_base::seekdir(42)), "bad seek direction");
    EXPECT_EQ(seek_error(device, -20, std::ios_base::end), "bad seek offset");
    EXPECT_EQ(seek_error(device, -1, std::ios_base::beg), "bad seek offset");
}

TEST(IoDeviceDevice, ReadsThroughAnIstream) {
    QByteArray bytes;
    // Multiplying by 7, which is odd, makes the low byte run through all 256 values, zero
    // included.
    for (int i = 0; i < 100000; ++i) bytes.append(char(i * 7));
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    boost::iostreams::stream_buffer<IoDeviceDevice> sb{IoDeviceDevice(&buffer)};
    std::istream in(&sb);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, bytes.toStdString());
    in.clear();
    in.seekg(99990);
    char tail[10];
    in.read(tail, 10);
    EXPECT_EQ(in.gcount(), 10);
    EXPECT_EQ(std::string(tail, 10), bytes.mid(99990).toStdString());
    // The stream sits at byte 100000, so a further read finds nothing and sets eof.
    in.read(tail, 1);
    EXPECT_TRUE(in.eof());
}
