// Synthetic HDR scenes for the codec's tests and benchmarks: working-image
// planes (lin-log brightness b with B0 = 1, chroma e and f) that look like a
// photograph: a sky gradient, textured ground, buildings with hard edges,
// bright windows, a sun of 1e5 and deep shadows, with sensor noise. Every
// sample depends only on its position and the seed, so the planes are the
// same whatever the thread count.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include <zel/threads.h>

namespace scene {

enum class kind { smooth, noisy, edges, photo };

struct planes {
    int width = 0;
    int height = 0;
    std::vector<float> B, e, f;
};

inline std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// Uniform in [0, 1) from a lattice point.
inline double hash01(std::int64_t x, std::int64_t y, std::uint64_t seed) {
    const std::uint64_t h = mix(static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL ^
                                mix(static_cast<std::uint64_t>(y) + seed * 0x632BE59BD9B4E019ULL));
    return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

inline double gauss(std::int64_t x, std::int64_t y, std::uint64_t seed) {
    const double u = hash01(x, y, seed) + 1e-12, v = hash01(x, y, seed + 7);
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

// Smooth value noise in [-1, 1] with the given feature size in pixels.
inline double value_noise(double x, double y, double cell, std::uint64_t seed) {
    const double gx = x / cell, gy = y / cell;
    const auto ix = static_cast<std::int64_t>(std::floor(gx)), iy = static_cast<std::int64_t>(std::floor(gy));
    double fx = gx - ix, fy = gy - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const double a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    const double c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return 2.0 * ((a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy) - 1.0;
}

inline double fractal(double x, double y, double cell, std::uint64_t seed) {
    double s = 0, amp = 0.5;
    for (int o = 0; o < 4; ++o, cell *= 0.5, amp *= 0.5)
        s += amp * value_noise(x, y, cell, seed + static_cast<std::uint64_t>(o));
    return s;
}

// The lin-log brightness of a linear brightness (B0 = 1).
inline float to_b(double Y) { return Y <= 1.0 ? static_cast<float>(Y) : static_cast<float>(1.0 + std::log(Y)); }

inline void pixel(kind k, int w, int h, int x, int y, std::uint64_t seed, float& b, float& e, float& f) {
    const double u = (x + 0.5) / w, v = (y + 0.5) / h;
    const double scale = std::min(w, h);
    double Y, E, F;
    switch (k) {
    case kind::smooth:
        // Slow gradients over five decades.
        Y = std::pow(10.0, -2.0 + 7.0 * (0.5 + 0.5 * std::sin(3.0 * u + 2.0 * v)) * (0.3 + 0.7 * v));
        E = 0.3 * std::sin(2.0 * u + 1.0);
        F = 0.25 * std::cos(3.0 * v - u);
        break;
    case kind::noisy:
        Y = std::pow(10.0, 1.0 + 1.5 * fractal(x, y, scale / 4, seed)) * (1.0 + 0.2 * gauss(x, y, seed));
        E = 0.1 * fractal(x, y, scale / 6, seed + 11) + 0.03 * gauss(x, y, seed + 3);
        F = 0.1 * fractal(x, y, scale / 6, seed + 12) + 0.03 * gauss(x, y, seed + 5);
        break;
    case kind::edges: {
        // Squares of moderate colour on a mid grey, from deep shadow to 1e5.
        const int cell = std::max(3, static_cast<int>(scale / 7));
        const auto cx = x / cell, cy = y / cell;
        const double r = hash01(cx, cy, seed);
        Y = std::pow(10.0, -3.0 + 8.0 * r);
        E = 0.2 * (hash01(cx, cy, seed + 1) - 0.5);
        F = 0.2 * (hash01(cx, cy, seed + 2) - 0.5);
        break;
    }
    default: {
        // Sky, sun, ground texture, buildings with windows, a dark doorway.
        const double horizon = 0.55 + 0.03 * value_noise(x, 0, scale / 3, seed);
        if (v < horizon) {
            Y = 8.0 + 20.0 * (horizon - v);
            E = -0.08 - 0.05 * (horizon - v);
            F = -0.12 + 0.02 * u;
            const double dx = u - 0.78, dy = (v - 0.18) * h / w;
            const double r2 = (dx * dx + dy * dy) * 400.0;
            Y += r2 < 0.3 ? 1e5 : 2000.0 / (1.0 + 40.0 * r2);
            Y *= 1.0 + 0.15 * fractal(x, y, scale / 5, seed + 20);
        } else {
            const double t = fractal(x, y, scale / 40, seed + 30);
            Y = 0.4 * std::exp(1.5 * t) * (1.2 - v);
            E = 0.06 + 0.04 * t;
            F = 0.09 + 0.03 * fractal(x, y, scale / 80, seed + 31);
        }
        // Buildings: blocks rising from the horizon, hard edges.
        const int bw = std::max(8, w / 12);
        const int bi = x / bw;
        const double top = 0.25 + 0.25 * hash01(bi, 0, seed + 40);
        if (v > top && v < 0.75 && hash01(bi, 1, seed + 40) < 0.6) {
            Y = 0.05 + 0.3 * hash01(bi, 2, seed + 40);
            E = 0.15 * (hash01(bi, 3, seed + 40) - 0.5);
            F = 0.15 * (hash01(bi, 4, seed + 40) - 0.5);
            const int wx = (x % bw) * 8 / bw, wy = static_cast<int>(v * 60);
            if (wx % 2 == 1 && wy % 2 == 0 && hash01(bi * 100 + wx, wy, seed + 41) < 0.5) {
                Y = 50.0;
                E = 0.1;
                F = 0.15;
            }
            if (wx == 4 && v > 0.68)
                Y = 0.001;  // doorway
        }
        Y *= 1.0 + 0.02 * gauss(x, y, seed + 50);
        Y += 0.0005 * gauss(x, y, seed + 51);
        E += 0.004 * gauss(x, y, seed + 52);
        F += 0.004 * gauss(x, y, seed + 53);
        break;
    }
    }
    b = to_b(std::max(Y, 0.0));
    e = static_cast<float>(std::clamp(E, -0.9, 0.9));
    f = static_cast<float>(std::clamp(F, -0.9, 0.9));
}

inline planes make(kind k, int w, int h, std::uint64_t seed = 1) {
    planes p;
    p.width = w;
    p.height = h;
    const auto n = static_cast<std::size_t>(static_cast<std::int64_t>(w) * h);
    p.B.resize(n);
    p.e.resize(n);
    p.f.resize(n);
    zel::threads::parallel_for(0, h, [&, k, w, h, seed](int begin, int end) {
        for (int y = begin; y < end; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                pixel(k, w, h, x, y, seed, p.B[i], p.e[i], p.f[i]);
            }
    });
    return p;
}

}  // namespace scene
