// The shot description of Canon CRW files, read from their CIFF records.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>

namespace zel::image {
class _meta_collection;
}

namespace zel::io::crw {

// Canon's EV encoding of a 16-bit word: 32 steps to the EV, with 0x0C and
// 0x14 standing for one and two thirds.
float canon_ev(std::int16_t value);

// The metadata of the CIFF file that starts at the stream's position:
// "Description", "RecordID", "CapturedTime.TimeCount", "Maker", "Model",
// "OwnerName", "TargetAperture", "TargetExposureTime", "FNumber",
// "ExposureTime" and "ISO", each when the file has it. Raises
// _nvserror_runtime when the stream is no CIFF file we support.
std::unique_ptr<image::_meta_collection> read_meta(std::istream& in);

}  // namespace zel::io::crw
