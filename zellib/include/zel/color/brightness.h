// Linear brightness B <-> lin-log brightness b relative to a reference t:
// b = B / t up to t, 1 + ln(B / t) above.
#pragma once

namespace zel::color {

// B to b.
class _B2b_mapping {
public:
    explicit _B2b_mapping(float t) noexcept;

    // B <= 0 gives 0; NaN gives NaN.
    float map(float B) const noexcept;
    void map_in_place(float* values, int n) const noexcept;
    // Writes n mapped values; returns destination + n.
    float* map_range(const float* source, float* destination, int n) const noexcept;

    float threshold() const noexcept { return m_threshold; }

private:
    float m_threshold;
    float m_inverse;
};

// b to B.
class _b2B_mapping {
public:
    explicit _b2B_mapping(float t) noexcept;

    // b <= 0 gives 0; b at or above the limit, and NaN, give FLT_MAX.
    float map(float b) const noexcept;
    void map_in_place(float* values, int n) const noexcept;
    // Writes n mapped values; returns destination + n.
    float* map_range(const float* source, float* destination, int n) const noexcept;

    float threshold() const noexcept { return m_threshold; }
    // 1 + ln(FLT_MAX / t): the b of the largest float.
    float limit() const noexcept { return m_limit; }

private:
    float m_threshold;
    float m_limit;
};

// Largest magnitude of the chromatic coordinates e and f: 0.96.
float ef_limit() noexcept;

}  // namespace zel::color
