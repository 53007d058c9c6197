#include <gtest/gtest.h>

#include <zel/color/ccs_converter.h>
#include <zel/errors.h>

#include <vector>

using namespace zel::color;

namespace {

// A step between two made-up systems that adds `delta` to the first
// component; ids 20 and up have three components.
class _shift final : public _ccs2ccs_itf {
public:
    _shift(int from, int to, float delta) : m_from(from), m_to(to), m_delta(delta) {}
    int source_system() const override { return m_from; }
    int target_system() const override { return m_to; }
    void convert_planar(float* p0, float*, float*, int n, float) const override {
        for (int i = 0; i < n; ++i)
            p0[i] += m_delta;
    }
    void convert_interleaved(float* data, int stride, int n, float) const override {
        for (int i = 0; i < n; ++i)
            reinterpret_cast<float*>(reinterpret_cast<char*>(data) + stride * i)[0] += m_delta;
    }

private:
    int m_from, m_to;
    float m_delta;
};

}  // namespace

// Registering more converters composes the new routes, leaves the library's
// routes alone and keeps converters made earlier working.
TEST(CcsRegistry, RegisteringComposesNewPaths) {
    register_converters();
    register_converters();  // once only
    ASSERT_NE(G_CONV_MAP, nullptr);
    EXPECT_EQ(G_CONV_MAP->size(), 64u);
    const _ccs_converter before(CCS_XYZ, CCS_ch);
    const _ccs_path* xyz_ch = &G_CONV_MAP->at({CCS_XYZ, CCS_ch});
    const std::size_t xyz_ch_steps = xyz_ch->steps.size();

    register_converter(new _shift(20, 21, 1.0f));
    register_converter(new _shift(21, 22, 10.0f));
    // The old pairs, the two new steps, their composition and three empty
    // paths.
    EXPECT_EQ(G_CONV_MAP->size(), 64u + 2 + 1 + 3);
    EXPECT_EQ(&G_CONV_MAP->at({CCS_XYZ, CCS_ch}), xyz_ch);
    EXPECT_EQ(xyz_ch->steps.size(), xyz_ch_steps);
    EXPECT_EQ(G_CONV_MAP->count({20, CCS_DEF}), 0u);
    EXPECT_EQ(G_CONV_MAP->at({20, 22}).steps.size(), 2u);
    EXPECT_EQ(G_CONV_MAP->at({20, 22}).planes, 3);

    const _ccs_converter c(20, 22);
    std::vector<float> rec = {5.0f, 6.0f, 7.0f};
    c.convert_interleaved(rec.data(), 12, rec.data(), 12, 1, -1);
    EXPECT_EQ(rec, (std::vector<float>{16.0f, 6.0f, 7.0f}));
    EXPECT_THROW(_ccs_converter(22, 20), zel::_nvserror_logic);

    // A later converter of the same pair replaces the earlier one.
    register_converter(new _shift(20, 22, 100.0f));
    const _ccs_converter direct(20, 22);
    rec = {5.0f, 6.0f, 7.0f};
    direct.convert_interleaved(rec.data(), 12, rec.data(), 12, 1, -1);
    EXPECT_EQ(rec[0], 105.0f);
    // The converter made before sees the new route too.
    rec = {5.0f, 6.0f, 7.0f};
    c.convert_interleaved(rec.data(), 12, rec.data(), 12, 1, -1);
    EXPECT_EQ(rec[0], 105.0f);

    // A library converter made before the registrations still converts.
    const _ccs_converter after(CCS_XYZ, CCS_ch);
    float x[3] = {0.3f, 0.4f, 0.2f}, y[3] = {0.3f, 0.4f, 0.2f};
    before.convert_interleaved(x, 12, x, 12, 1, -1);
    after.convert_interleaved(y, 12, y, 12, 1, -1);
    EXPECT_EQ(x[0], y[0]);
    EXPECT_EQ(x[1], y[1]);

    EXPECT_THROW(register_converter(nullptr), zel::_nvserror_logic);
}
