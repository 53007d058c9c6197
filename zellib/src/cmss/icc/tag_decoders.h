// Decoders of the tag types the engine understands. Each reads one tag
// element (positions count from its start) and returns a new tag object; a
// count that the tag's bytes cannot hold is refused before anything is
// allocated for it.
#pragma once

#include <zel/cmss/tagdata.h>

#include <cstdint>
#include <memory>
#include <string>

#include "profile_decoders.h"

namespace zel::cmss::tag_decoders {

using _decoder = std::unique_ptr<_tagdata_itf> (*)(int pcs, const std::string& type,
                                                   const icc_profile_decoders::_region& tag);

std::unique_ptr<_tagdata_itf> decode_curv(int pcs, const std::string& type,
                                          const icc_profile_decoders::_region& tag);
std::unique_ptr<_tagdata_itf> decode_para(int pcs, const std::string& type,
                                          const icc_profile_decoders::_region& tag);
std::unique_ptr<_tagdata_itf> decode_sf32(int pcs, const std::string& type,
                                          const icc_profile_decoders::_region& tag);
std::unique_ptr<_tagdata_itf> decode_XYZ(int pcs, const std::string& type,
                                         const icc_profile_decoders::_region& tag);
std::unique_ptr<_tagdata_itf> decode_mft(int pcs, const std::string& type,
                                         const icc_profile_decoders::_region& tag);
std::unique_ptr<_tagdata_itf> decode_lutAB(int pcs, const std::string& type,
                                           const icc_profile_decoders::_region& tag);
std::unique_ptr<_tagdata_itf> decode_unhandled(int pcs, const std::string& type,
                                               const icc_profile_decoders::_region& tag);

// One embedded "curv" or "para" curve at `pos`; `occupied` receives its size
// in bytes. Other types raise "Can't decode curve".
curve_data decode_curve(const icc_profile_decoders::_region& tag, std::int64_t pos,
                        std::int64_t& occupied);

}  // namespace zel::cmss::tag_decoders
