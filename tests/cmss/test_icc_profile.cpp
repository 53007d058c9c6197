// test-link: lcms2
// The ICC profile reader: the packaged profiles against Little CMS's reading
// of the same files, tag decoding cases, and one refused profile per message.
#include <gtest/gtest.h>

#include <zel/cmss/icc_profile.h>
#include <zel/errors.h>

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <cstring>

#include "cmss/icc_builder.h"
#include "color/icc_test_profiles.h"

using namespace zel::cmss;
namespace b = icc_build;

namespace {

// One unit of a 16-bit fraction, the step of both s15Fixed16 numbers and 16-bit table entries.
constexpr double TOL = 1.0 / 65536;

// Returns the message of the reader's runtime error, or an empty string when the profile loads;
// exceptions of any other type leave this helper and fail the test.
std::string error_of(const std::string& bytes) {
    try {
        _icc_profile p(bytes);
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "";
}

// The message raised when the tag is asked for (the profile itself loads).
std::string tag_error(const std::string& bytes, const std::string& tag) {
    try {
        _icc_profile p(bytes);
        // The request is for a curve whatever the tag really holds; a failure while loading also
        // returns its message here, so callers check error_of first.
        p.get_tag<_type_curve>(tag);
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "";
}

// Reference evaluation: a sampled curve clamps x to 0..1 and interpolates between neighbouring
// samples, with the index capped at size - 2 so that x = 1 takes the last sample; with 3 samples,
// x = 0.75 gives t = 1.5, halfway between samples 1 and 2. A functional curve is (a x + b)^g + e
// from d upward and c x + f below d.
double eval_curve(const curve_data& c, double x) {
    if (c.kind == curve_data::SAMPLED) {
        x = std::min(1.0, std::max(0.0, x));
        const double t = x * (c.samples.size() - 1);
        const std::size_t i = std::min<std::size_t>(std::size_t(t), c.samples.size() - 2);
        return c.samples[i] + (t - i) * (c.samples[i + 1] - c.samples[i]);
    }
    if (x >= c.d) return std::pow(double(c.a) * x + c.b, double(c.g)) + c.e;
    return double(c.c) * x + c.f;
}

// Sampled curves must match Little CMS's estimated 16-bit table in length and in every entry;
// functional curves are compared at the 33 points 0, 1/32, ..., 1.
void expect_curve_like_lcms(const curve_data& ours, const cmsToneCurve* theirs, const std::string& what) {
    if (ours.kind == curve_data::SAMPLED) {
        ASSERT_EQ(cmsGetToneCurveEstimatedTableEntries(theirs), ours.samples.size()) << what;
        const cmsUInt16Number* t = cmsGetToneCurveEstimatedTable(theirs);
        for (std::size_t i = 0; i < ours.samples.size(); ++i)
            ASSERT_NEAR(ours.samples[i], t[i] / 65535.0, TOL) << what << " entry " << i;
        return;
    }
    for (int i = 0; i <= 32; ++i) {
        const double x = i / 32.0;
        ASSERT_NEAR(eval_curve(ours, x), cmsEvalToneCurveFloat(theirs, float(x)), TOL) << what << " at " << x;
    }
}

// The first CLUT stage of a pipeline.
const _cmsStageCLutData* first_clut(const cmsPipeline* lut) {
    // Walks the pipeline's stages in order and returns the data of the first CLUT stage, or null
    // when the pipeline has none.
    for (cmsStage* s = cmsPipelineGetPtrToFirstStage(lut); s; s = cmsStageNext(s))
        if (cmsStageType(s) == cmsSigCLutElemType) return static_cast<const _cmsStageCLutData*>(cmsStageData(s));
    return nullptr;
}

// Channel counts must agree; a table of ours without grid values must meet a pipeline without a
// CLUT stage, and otherwise every value and every input's grid size must match.
void expect_table_like_lcms(const clut_data& ours, const cmsPipeline* theirs, const std::string& what) {
    EXPECT_EQ(ours.inputs, int(cmsPipelineInputChannels(theirs))) << what;
    EXPECT_EQ(ours.outputs, int(cmsPipelineOutputChannels(theirs))) << what;
    const _cmsStageCLutData* clut = first_clut(theirs);
    if (ours.values.empty()) {
        EXPECT_EQ(clut, nullptr) << what;
        return;
    }
    ASSERT_NE(clut, nullptr) << what;
    ASSERT_EQ(ours.values.size(), clut->nEntries) << what;
    // Tab.T is read as 16-bit entries, which holds only when the stage does not store floats.
    ASSERT_FALSE(clut->HasFloatValues);
    for (std::size_t i = 0; i < ours.values.size(); ++i)
        ASSERT_NEAR(ours.values[i], clut->Tab.T[i] / 65535.0, TOL) << what << " value " << i;
    for (int k = 0; k < ours.inputs; ++k) EXPECT_EQ(ours.grid[k], int(clut->Params->nSamples[k])) << what;
}

// Packs four characters into a Little CMS tag signature, the first character in the top byte.
cmsTagSignature sig(const char* s) {
    return cmsTagSignature((std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
                           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint8_t(s[3]));
}

}  // namespace

TEST(IccProfile, PackagedProfilesReadLikeLcms) {
    const auto files = icc_test::installed_profiles();
    // A guard so that a machine without the installed profiles fails here instead of passing with
    // nothing compared.
    ASSERT_GE(files.size(), 20u) << "the Debian profile packages are missing";
    int compared_curves = 0, compared_tables = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        const std::string bytes = icc_test::read_file(path);
        std::unique_ptr<_icc_profile> p;
        ASSERT_NO_THROW(p = std::make_unique<_icc_profile>(bytes));
        EXPECT_TRUE(p->complete);
        EXPECT_EQ(p->chad.size(), 9u);

        cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
        ASSERT_NE(h, nullptr);
        const auto* w = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, cmsSigMediaWhitePointTag));
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR(p->media_white.X, w->X, TOL);
        EXPECT_NEAR(p->media_white.Y, w->Y, TOL);
        EXPECT_NEAR(p->media_white.Z, w->Z, TOL);
        // Little CMS keeps the version byte in the top byte of its encoded number; its two nibbles
        // become two decimal digits, so 0x42 gives 42 and 0x02 gives 2.
        EXPECT_EQ(p->version, int(cmsGetEncodedICCversion(h) >> 24) / 16 * 10 + int(cmsGetEncodedICCversion(h) >> 24) % 16);

        for (const char* c : {"rXYZ", "gXYZ", "bXYZ"}) {
            // Colorants are compared only where our reader finds an XYZ tag of that name.
            if (!p->has_tag<_type_xyz>(c)) continue;
            const auto* t = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, sig(c)));
            ASSERT_NE(t, nullptr) << c;
            const _xyz v = p->get_xyz(c);
            EXPECT_NEAR(v.X, t->X, TOL) << c;
            EXPECT_NEAR(v.Y, t->Y, TOL) << c;
            EXPECT_NEAR(v.Z, t->Z, TOL) << c;
        }
        if (p->has_tag<_type_float>("chad")) {
            const auto* m = static_cast<const cmsMAT3*>(cmsReadTag(h, cmsSigChromaticAdaptationTag));
            ASSERT_NE(m, nullptr);
            // Our nine numbers are in row order, like m->v[row].n[column].
            for (int i = 0; i < 9; ++i) EXPECT_NEAR(p->chad[i], m->v[i / 3].n[i % 3], TOL) << "chad " << i;
        }
        for (const char* c : {"rTRC", "gTRC", "bTRC", "kTRC"}) {
            if (!p->has_tag<_type_curve>(c)) continue;
            const auto* t = static_cast<const cmsToneCurve*>(cmsReadTag(h, sig(c)));
            ASSERT_NE(t, nullptr) << c;
            expect_curve_like_lcms(p->get_curve(c), t, c);
            ++compared_curves;
        }
        for (const char* c : {"A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2"}) {
            // Little CMS's pipeline is read for every table tag, but compared only when our reader
            // decoded the tag as one of the two table types; tags of any other type are skipped.
            const auto* pipe = static_cast<const cmsPipeline*>(cmsReadTag(h, sig(c)));
            if (p->has_tag<_type_mdlut2>(c)) {
                ASSERT_NE(pipe, nullptr) << c;
                expect_table_like_lcms(p->get_tag<_type_mdlut2>(c).clut, pipe, c);
                ++compared_tables;
            } else if (p->has_tag<_type_lutAB>(c)) {
                ASSERT_NE(pipe, nullptr) << c;
                expect_table_like_lcms(p->get_tag<_type_lutAB>(c).clut, pipe, c);
                ++compared_tables;
            }
        }
        cmsCloseProfile(h);
    }
    // These counts keep the loop from passing without having compared anything.
    EXPECT_GT(compared_curves, 20);
    EXPECT_GT(compared_tables, 5);
}

TEST(IccProfile, RefusesMalformedProfilesWithTheirMessage) {
    // A valid profile that loads without error; each row below changes exactly one thing in a copy
    // of it.
    const std::string good = b::matrix_trc(b::curv_gamma(2.2));
    ASSERT_EQ(error_of(good), "");

    auto mutate = [&](auto f) {
        std::string p = good;
        f(p);
        return p;
    };
    struct row {
        std::string bytes;
        const char* message;
    };
    // The mutations: 127 bytes are too few for a header; dropping 4 bytes leaves less data than
    // the declared size; bytes 36, 12, 16 and 20 hold the signature, device class, colour space
    // and connection space; 140 is the first entry's size; 144 makes the second entry's signature
    // another "wtpt"; 128 claims 1000 tags; size 2 cannot hold a type signature.
    const row rows[] = {
        {good.substr(0, 127), "Bad ICC profile data"},
        {good.substr(0, good.size() - 4), "Invalid ICC profile (too short)"},
        {mutate([](std::string& p) { p.replace(36, 4, "ascp"); }), "Wrong ICC profile signature"},
        {mutate([](std::string& p) { p.replace(12, 4, "MNTR"); }), "Unknown ICC profile device class"},
        {mutate([](std::string& p) { p.replace(16, 4, "RGB?"); }), "Incorrect ICC profile data colorspace"},
        {mutate([](std::string& p) { p.replace(20, 4, "RGB "); }), "Incorrect ICC profile PCS"},
        {mutate([](std::string& p) { b::put32(p, 140, 0x7FFFFFF0); }), "Tag data for 'wtpt' is out of range"},
        {mutate([](std::string& p) { p.replace(144, 4, "wtpt"); }), "Duplicated tag 'wtpt'"},
        {mutate([](std::string& p) { b::put32(p, 128, 1000); }), "Can't decode u8"},
        {mutate([](std::string& p) { b::put32(p, 140, 2); }), "Can't decode signature"},
    };
    // Each row must fail while loading and give exactly its message.
    for (const row& r : rows) EXPECT_EQ(error_of(r.bytes), r.message);

    // Faults inside a tag leave the profile readable; asking for the tag
    // raises the decoder's message.
    const row tag_rows[] = {
        {b::profile({}, {b::wtpt(), {"A2B0", [] {
                              // "mAB " whose A curves are of another type.
                              std::string s = "mAB ";
                              // The reserved word; the next four bytes are 3 inputs, 3 outputs and
                              // two zero pad bytes.
                              b::be32(s, 0);
                              s += std::string("\x03\x03\0\0", 4);
                              // The B, matrix, M and CLUT offsets are zero; the fifth, the A
                              // curves, points to byte 32, right after the 32-byte element header.
                              for (int i = 0; i < 4; ++i) b::be32(s, 0);
                              b::be32(s, 32);
                              // The A curves start with an XYZ type signature instead of a curve
                              // type.
                              s += "XYZ ";
                              // Zeros up to 64 bytes.
                              s.resize(64, '\0');
                              return s;
                          }()}}),
         "Can't decode curve"},
        {b::profile({}, {b::wtpt(), {"A2B0", "mft"}}), "Can't decode signature"},
        {b::profile({}, {b::wtpt(), {"A2B0", b::raw("mft2", 5)}}), "Can't decode u8"},
        {b::profile({}, {b::wtpt(), {"A2B0", b::xyz({1, 1, 1})}}), "Bad profile: invalid or missing tag 'A2B0'"},
    };
    // These profiles must load; only the request for "A2B0" raises the message.
    for (const row& r : tag_rows) {
        EXPECT_EQ(error_of(r.bytes), "");
        EXPECT_EQ(tag_error(r.bytes, "A2B0"), r.message);
    }
    // A profile without "wtpt", and one whose "wtpt" holds a curve, fail alike while loading.
    EXPECT_EQ(error_of(b::profile({}, {{"rXYZ", b::xyz({0.4, 0.2, 0.01})}})), "Bad profile: invalid or missing tag 'wtpt'");
    EXPECT_EQ(error_of(b::profile({}, {{"wtpt", b::curv({})}})), "Bad profile: invalid or missing tag 'wtpt'");
}

TEST(IccProfile, RefusesCountsTheBytesCannotHold) {
    // A "curv" claiming two billion entries in 14 bytes.
    std::string big = b::curv({1, 2});
    // Byte 8 is the entry count, now far more than the two entries that follow.
    b::put32(big, 8, 0x7FFFFFFF);
    EXPECT_EQ(tag_error(b::matrix_trc(big), "rTRC"), "Can't decode u8");

    // In, out and grid sizes, a pad byte, nine s15Fixed16 matrix numbers (1 at 0, 4 and 8, the
    // identity), input and output table entry counts, then only 64 zero bytes of tables.
    auto mft2 = [](int in, int out, int grid, int entries) {
        std::string s = "mft2";
        b::be32(s, 0);
        s += char(in);
        s += char(out);
        s += char(grid);
        s += '\0';
        for (int i = 0; i < 9; ++i) b::s15(s, i % 4 == 0 ? 1 : 0);
        b::be16(s, std::uint16_t(entries));
        b::be16(s, std::uint16_t(entries));
        s.resize(s.size() + 64, '\0');
        return s;
    };
    const char* table = "Invalid lookup table in ICC profile";
    // Zero inputs, 16 inputs, 16 outputs, a grid of 1 and tables of 1 entry are each refused as an
    // invalid table.
    EXPECT_EQ(tag_error(b::profile({}, {b::wtpt(), {"A2B0", mft2(0, 3, 2, 2)}}), "A2B0"), table);
    EXPECT_EQ(tag_error(b::profile({}, {b::wtpt(), {"A2B0", mft2(16, 3, 2, 2)}}), "A2B0"), table);
    EXPECT_EQ(tag_error(b::profile({}, {b::wtpt(), {"A2B0", mft2(3, 16, 2, 2)}}), "A2B0"), table);
    EXPECT_EQ(tag_error(b::profile({}, {b::wtpt(), {"A2B0", mft2(3, 3, 1, 2)}}), "A2B0"), table);
    EXPECT_EQ(tag_error(b::profile({}, {b::wtpt(), {"A2B0", mft2(3, 3, 2, 1)}}), "A2B0"), table);
    // 15 inputs of 255 grid points each: far beyond the bytes, refused
    // without overflowing the count.
    EXPECT_EQ(tag_error(b::profile({}, {b::wtpt(), {"A2B0", mft2(15, 15, 255, 2)}}), "A2B0"), "Can't decode u8");
}

TEST(IccProfile, DecodesCurves) {
    // The expected kind is 0 for a functional curve and 1 for a sampled one; the seven numbers
    // follow the order g, a, b, e, c, f, d.
    struct row {
        std::string element;
        int kind;
        float g, a, b, e, c, f, d;
        std::vector<float> samples;
    };
    // A para type 1 curve gets d = -b / a = -0.25 / 0.5 = -0.5; type 2 also copies its fourth
    // number into e and f; type 7 is expected to decode like type 0.
    const row rows[] = {
        {b::curv({}), 0, 1, 1, 0, 0, 1, 0, 0, {}},
        {b::curv_gamma(2.2), 0, 2.19921875f, 1, 0, 0, 1, 0, 0, {}},
        {b::curv({0, 32768, 65535}), 1, 0, 0, 0, 0, 0, 0, 0, {0, 32768 / 65535.0f, 1}},
        {b::para(0, {2.5}), 0, 2.5f, 1, 0, 0, 0, 0, 0, {}},
        {b::para(1, {2, 0.5, 0.25}), 0, 2, 0.5f, 0.25f, 0, 0, 0, -0.5f, {}},
        {b::para(2, {2, 0.5, 0.25, 0.125}), 0, 2, 0.5f, 0.25f, 0.125f, 0, 0.125f, -0.5f, {}},
        {b::para(3, {2.4, 0.75, 0.25, 0.0625, 0.04}), 0, 2.4f, 0.75f, 0.25f, 0, 0.0625f, 0, 0.04f, {}},
        {b::para(4, {2.4, 0.75, 0.25, 0.0625, 0.04, 0.5, 0.125}), 0, 2.4f, 0.75f, 0.25f, 0.5f, 0.0625f, 0.125f, 0.04f, {}},
        {b::para(7, {3}), 0, 3, 1, 0, 0, 0, 0, 0, {}},
    };
    for (const row& r : rows) {
        // All three channels share the same element, so reading "gTRC" alone tests it.
        const _icc_profile p(b::matrix_trc(r.element));
        const curve_data& c = p.get_curve("gTRC");
        SCOPED_TRACE(r.element.substr(0, 4));
        EXPECT_EQ(c.kind, r.kind);
        if (r.kind == 1) {
            EXPECT_EQ(c.samples, r.samples);
            continue;
        }
        const float got[7] = {c.g, c.a, c.b, c.e, c.c, c.f, c.d};
        const float want[7] = {r.g, r.a, r.b, r.e, r.c, r.f, r.d};
        // 2e-5 allows for the s15Fixed16 rounding of each parameter.
        for (int i = 0; i < 7; ++i) EXPECT_NEAR(got[i], want[i], 2e-5) << "parameter " << i;
    }
    // An empty curv decodes to the identity.
    EXPECT_TRUE(_icc_profile(b::matrix_trc(b::curv({}))).get_curve("rTRC").is_identity());
}

TEST(IccProfile, RecordsTagsItCannotUseWithoutFailing) {
    // Five tags the reader keeps without being able to use them, and an "rTRC" holding an XYZ
    // element.
    const std::string p = b::profile({}, {b::wtpt(),
                                          {"desc", b::raw("mluc", 16)},
                                          {"chrm", b::raw("chrm", 20)},
                                          {"priv", b::raw("junk", 4)},
                                          {"cprt", b::raw("text", 8)},
                                          {"rTRC", b::raw("XYZ ", 20)}});
    const _icc_profile prof(p);
    // The test expects a "desc" of type "mluc" to be kept as an incorrect type, and signature() to
    // give that type.
    EXPECT_NE(dynamic_cast<const _type_incorrect_type*>(prof.tags.at("desc").get()), nullptr);
    EXPECT_EQ(prof.tags.at("desc")->signature(), "mluc");
    EXPECT_NE(dynamic_cast<const _type_unknown_type*>(prof.tags.at("chrm").get()), nullptr);
    // For an unknown tag, signature() gives the tag's own name.
    EXPECT_NE(dynamic_cast<const _type_unknown_tag*>(prof.tags.at("priv").get()), nullptr);
    EXPECT_EQ(prof.tags.at("priv")->signature(), "priv");
    EXPECT_NE(dynamic_cast<const _type_unhandled_type*>(prof.tags.at("cprt").get()), nullptr);
    // Loading succeeds; only the request for the curve throws, and the second call checks its
    // message.
    EXPECT_THROW(prof.get_curve("rTRC"), zel::_nvserror_runtime);
    try {
        prof.get_curve("rTRC");
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "Bad profile: invalid or missing tag 'rTRC'");
    }
}

TEST(IccProfile, ChadFromTagOrComputed) {
    // A white other than D50, so a tag that was ignored would show up as a computed matrix.
    const double chad[9] = {1.04, 0.02, -0.05, 0.03, 0.99, -0.02, -0.01, 0.01, 0.75};
    const std::string tagged = b::profile({}, {b::wtpt(0.95, 1, 1.09),
                                               {"chad", b::sf32({chad[0], chad[1], chad[2], chad[3], chad[4], chad[5],
                                                                 chad[6], chad[7], chad[8]})}});
    const _icc_profile p1(tagged);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(p1.chad[i], chad[i], TOL);

    // Display profile without "chad": Bradford from the media white to D50,
    // which maps the media white onto D50.
    const _icc_profile p2(b::profile({}, {b::wtpt(0.9505, 1, 1.089)}));
    const float* m = p2.chad.data();
    EXPECT_NEAR(m[0] * 0.9505 + m[1] * 1 + m[2] * 1.089, 0.9642, 1e-4);
    EXPECT_NEAR(m[3] * 0.9505 + m[4] * 1 + m[5] * 1.089, 1.0, 1e-4);
    EXPECT_NEAR(m[6] * 0.9505 + m[7] * 1 + m[8] * 1.089, 0.8249, 1e-4);
    EXPECT_NEAR(m[0], 1.0478, 2e-3);  // the usual Bradford D65 -> D50 matrix
    EXPECT_NEAR(m[1], 0.0229, 2e-3);

    const std::vector<float> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    b::header printer;
    printer.device_class = "prtr";
    // A printer profile without "chad" gets the identity unless its attributes word is nonzero.
    EXPECT_EQ(_icc_profile(b::profile(printer, {b::wtpt(0.9505, 1, 1.089)})).chad, identity);
    printer.attributes = 1;
    EXPECT_NE(_icc_profile(b::profile(printer, {b::wtpt(0.9505, 1, 1.089)})).chad, identity);
    // Too few numbers, or another type: treated as absent (identity for a printer).
    printer.attributes = 0;
    // A "chad" with only four numbers is treated as absent.
    EXPECT_EQ(_icc_profile(b::profile(printer, {b::wtpt(0.9505, 1, 1.089), {"chad", b::sf32({1, 0, 0, 0})}})).chad,
              identity);
}

TEST(IccProfile, HeaderEdges) {
    // Exactly 128 bytes: refused on the tag count, not by the size checks.
    std::string p = b::matrix_trc(b::curv({}));
    // The header alone, with its size patched to 128.
    std::string head = p.substr(0, 128);
    b::put32(head, 0, 128);
    EXPECT_EQ(error_of(head), "Can't decode u8");
    // Bytes past the declared size are ignored.
    EXPECT_EQ(error_of(p + std::string(100, '\xFF')), "");
    // No tags: fails on "wtpt".
    std::string empty = head + std::string(4, '\0');
    b::put32(empty, 0, 132);
    EXPECT_EQ(error_of(empty), "Bad profile: invalid or missing tag 'wtpt'");
    // A "wtpt" whose size leaves a partial number.
    std::string partial = b::profile({}, {{"wtpt", b::xyz({0.9642, 1, 0.8249}) + std::string(4, '\0')}});
    EXPECT_EQ(error_of(partial), "Can't decode u8");
    // Version byte as BCD.
    b::header v4;
    v4.version = 4;
    // Version 4 is written as byte 0x04 and read back as 4.
    EXPECT_EQ(_icc_profile(b::profile(v4, {b::wtpt()})).version, 4);
}

TEST(IccProfile, DecodesTables) {
    // "mft1" with 3 inputs: the matrix is kept for an XYZ connection space only.
    std::string mft1 = "mft1";
    // Reserved word; then 3 inputs, 3 outputs, a grid of 2 and a pad byte.
    b::be32(mft1, 0);
    mft1 += std::string("\x03\x03\x02\0", 4);
    // A matrix whose first element is 2.
    for (double v : {2.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}) b::s15(mft1, v);
    // Three rising 256-entry input tables, then 2^3 grid points times 3 outputs = 24 grid bytes of
    // n * 10, so value 5 is 50, read as 50 / 255.
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 256; ++i) mft1 += char(i);
    for (int n = 0; n < 8 * 3; ++n) mft1 += char(n * 10);
    // Falling output tables, so output_curves[1] starts at 255 / 255 = 1.
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 256; ++i) mft1 += char(255 - i);
    const _icc_profile xyz_pcs(b::profile({}, {b::wtpt(), {"A2B0", mft1}}));
    const auto& t = xyz_pcs.get_tag<_type_mdlut2>("A2B0");
    EXPECT_EQ(t.matrix.size(), 9u);
    EXPECT_FLOAT_EQ(t.matrix[0], 2.0f);
    EXPECT_EQ(t.clut.values.size(), 24u);
    EXPECT_FLOAT_EQ(t.clut.values[5], 50 / 255.0f);
    EXPECT_FLOAT_EQ(t.output_curves[1].samples[0], 1.0f);
    EXPECT_EQ(t.signature(), "mft1");
    b::header lab;
    lab.pcs = "Lab ";
    // With a Lab connection space the same matrix is dropped.
    EXPECT_TRUE(_icc_profile(b::profile(lab, {b::wtpt(), {"A2B0", mft1}})).get_tag<_type_mdlut2>("A2B0").matrix.empty());
    // Asking for the other table kind names the tag.
    EXPECT_THROW(xyz_pcs.get_tag<_type_lutAB>("A2B0"), zel::_nvserror_runtime);

    // "mAB " whose first A curve occupies 14 bytes: the second starts 16 bytes on.
    std::string mab = "mAB ";
    b::be32(mab, 0);
    // 2 inputs and 3 outputs, then the B, matrix, M and CLUT offsets at zero and the A curves at
    // 32.
    mab += std::string("\x02\x03\0\0", 4);
    b::be32(mab, 0);
    b::be32(mab, 0);
    b::be32(mab, 0);
    b::be32(mab, 0);
    b::be32(mab, 32);
    // A one-entry curv of 7, read as gamma 7 / 256.
    mab += b::curv({7});  // 14 bytes
    // Two pad bytes so the second curve starts at 48, on a multiple of 4.
    mab += std::string(2, '\0');
    mab += b::para(0, {1.5});
    const _icc_profile ab(b::profile({}, {b::wtpt(), {"A2B0", mab}}));
    const auto& l = ab.get_tag<_type_lutAB>("A2B0");
    ASSERT_EQ(l.a_curves.size(), 2u);
    EXPECT_FLOAT_EQ(l.a_curves[0].g, 7 / 256.0f);
    EXPECT_FLOAT_EQ(l.a_curves[1].g, 1.5f);
    EXPECT_TRUE(l.b_curves.empty());
    EXPECT_TRUE(l.clut.values.empty());

    // All five offsets 0: an empty table object.
    std::string none = "mAB ";
    b::be32(none, 0);
    none += std::string("\x03\x03\0\0", 4);
    // All five offsets are zero.
    for (int i = 0; i < 5; ++i) b::be32(none, 0);
    const _icc_profile empty(b::profile({}, {b::wtpt(), {"A2B0", none}}));
    const auto& e = empty.get_tag<_type_lutAB>("A2B0");
    EXPECT_TRUE(e.a_curves.empty() && e.m_curves.empty() && e.b_curves.empty() && e.matrix.empty());
}

TEST(TagData, IdentityTests) {
    // A default curve_data is the identity.
    curve_data c;
    EXPECT_TRUE(c.is_identity());
    c.kind = curve_data::SAMPLED;
    c.samples = {0, 1};
    // Two samples 0 and 1 are the identity; a middle sample of 0.5 is not.
    EXPECT_TRUE(c.is_identity());
    c.samples = {0, 0.5f, 1};
    EXPECT_FALSE(c.is_identity());

    // With d = 0.5, the segment c x is used below 0.5, and c = 2 makes it no identity; d = 0
    // leaves that segment unused.
    curve_data lower;
    lower.d = 0.5f;
    lower.c = 2;
    EXPECT_FALSE(lower.is_identity());
    lower.d = 0;
    EXPECT_TRUE(lower.is_identity());

    curve_data near;
    // A b of 1e-7 still counts as the identity, 2e-7 does not.
    near.b = 1e-7f;
    EXPECT_TRUE(near.is_identity());
    near.b = 2e-7f;
    EXPECT_FALSE(near.is_identity());

    // An empty list counts as all identity.
    EXPECT_TRUE(all_identity({}));
    curve_data gamma;
    gamma.g = 2.2f;
    EXPECT_FALSE(all_identity({curve_data(), gamma}));
}
