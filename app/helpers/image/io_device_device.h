// A seekable Boost.Iostreams device over a QIODevice (not owned), so that the
// library's readers, which read std::istream, read Qt files and buffers: wrap
// it in boost::iostreams::stream_buffer and a std::istream over that.
#pragma once

#include <QIODevice>

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>

#include <ios>
#include <iosfwd>

class IoDeviceDevice {
public:
    using char_type = char;
    using category = boost::iostreams::seekable_device_tag;

    explicit IoDeviceDevice(QIODevice* device) : device_(device) {}

    // QIODevice::read of up to count bytes, its result as it is (0 at the
    // end of the data and -1 on an error both end the stream).
    std::streamsize read(char* buffer, std::streamsize count) {
        return static_cast<std::streamsize>(device_->read(buffer, count));
    }
    // QIODevice::write of count bytes.
    std::streamsize write(const char* buffer, std::streamsize count) {
        return static_cast<std::streamsize>(device_->write(buffer, count));
    }
    // From the beginning, the current position or the end. Raises
    // std::ios_base::failure "bad seek direction" for another direction and
    // "bad seek offset" when the device refuses the position.
    std::streampos seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir direction) {
        qint64 position;
        if (direction == std::ios_base::beg)
            position = offset;
        else if (direction == std::ios_base::cur)
            position = device_->pos() + offset;
        else if (direction == std::ios_base::end)
            position = device_->size() + offset;
        else
            throw std::ios_base::failure("bad seek direction");
        if (position < 0 || !device_->seek(position)) throw std::ios_base::failure("bad seek offset");
        return static_cast<std::streampos>(device_->pos());
    }

    QIODevice* device() const { return device_; }

private:
    QIODevice* device_;
};
