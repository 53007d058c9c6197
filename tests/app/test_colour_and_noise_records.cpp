// The tint, saturation and noise elimination operation records without
// their dialogs: captions and steps, presets written and read back, and
// presets from a file that stop at a missing, malformed or non-finite value
// or bring values outside the controls' ranges.
#include <gtest/gtest.h>
#include <zel/color/color.h>

#include <QChar>
#include <QString>
#include <cmath>
#include <string>

#include "core/noise_elimination_operation.h"
#include "core/preset_number.h"
#include "core/saturation_operation.h"
#include "core/tint_operation.h"

namespace {

// The degree sign that the tint and saturation captions put after a hue angle.
const QString kDegree = QString(QChar(0x00B0));

// Records whose fields a test sets directly.
struct tintRecord : tintOperation {
    // Writes the fields directly, with no range checks as readPreset applies them; build() must
    // run afterwards, since the caption and the operation list are only checked after a build.
    void set(int saturation, int hue) {
        saturation_ = saturation;
        hue_ = hue;
    }
};
// Takes the six sector gains in sector order; gains_[5] is the one that later appears as
// color-equalizer.gain5.
struct saturationRecord : saturationOperation {
    void set(int angle, std::array<float, kSectors> gains) {
        hue_angle_ = angle;
        gains_ = gains;
    }
};
struct noiseRecord : noiseEliminationOperation {
    void set(bool brightness, bool color) {
        brightness_on_ = brightness;
        color_on_ = color;
    }
};

// A value of 7 is preset before each call so that any write to the output shows up. Only a finite
// number counts: NaN, infinity, text and an absent key all return false and leave the output as it
// was.
TEST(PresetNumber, StopsAtWhatIsNoFiniteNumber) {
    zel::_config_params p;
    p.set("a", L"2.5");
    p.set("nan", L"nan");
    p.set("inf", L"inf");
    p.set("text", L"blue");
    float v = 7.0f;
    EXPECT_TRUE(read_preset_number(p, "a", v));
    EXPECT_EQ(v, 2.5f);
    for (const char* key : {"nan", "inf", "text", "missing"}) {
        v = 7.0f;
        EXPECT_FALSE(read_preset_number(p, key, v)) << key;
        EXPECT_EQ(v, 7.0f) << key;
    }
}

// Type id 7 and the name "Tint" are fixed by this test, and so is the caption format of percent
// plus degrees.
TEST(TintRecord, CaptionColourAndPresets) {
    tintRecord r;
    r.set(0, 28);
    r.build();
    EXPECT_EQ(r.get_caption(), QStringLiteral("Tint(0%, 28") + kDegree + QStringLiteral(")"));
    // At 0% saturation both colour components are zero, whatever the hue (here 28°).
    EXPECT_EQ(r.e(), 0.0f);
    EXPECT_EQ(r.f(), 0.0f);
    EXPECT_EQ(r.get_type(), 7);
    EXPECT_EQ(r.get_name(), QStringLiteral("Tint"));

    r.set(50, 90);
    r.build();
    ASSERT_EQ(r.get_operations().size(), 1);
    EXPECT_EQ(r.get_operations()[0].get_name(), "toning");
    // The e and f components are turned back into chroma and hue: 50% gives chroma 0.5 and 90°
    // gives π/2 radians, so saturation is stored as a fraction and hue as an angle.
    const zel::color::_color bch = zel::color::_color::init_bch(
        zel::color::_color(zel::color::CCS_qor, 1.0f, r.e(), r.f()), -1.0f);
    EXPECT_NEAR(bch.components[1], 0.5f, 1e-5f);
    EXPECT_NEAR(bch.components[2], float(M_PI / 2), 1e-5f);
    EXPECT_FLOAT_EQ(r.get_operations()[0].get_params().get_float("toning.e"), r.e());

    zel::_config_params p;
    r.writePreset(p);
    // Saturation is written under the key "chroma", not "saturation".
    EXPECT_EQ(p.get_int("chroma"), 50);
    EXPECT_EQ(p.get_int("hue"), 90);
    tintRecord back;
    back.readPreset(p);
    EXPECT_EQ(back.saturation(), 50);
    EXPECT_EQ(back.hue(), 90);

    struct row {
        const wchar_t *chroma, *hue;
        int saturation, hueOut;
    };
    // Starting from (12, 28); a missing chroma ends before the hue.
    for (const row& c : {row{L"40", nullptr, 40, 28}, row{nullptr, L"99", 12, 28},
                         row{L"x", L"99", 12, 28}, row{L"40.9", L"359.9", 40, 359},
                         row{L"-5", L"720", 0, 360}, row{L"inf", L"10", 12, 28}}) {
        // Reading goes in order, chroma then hue, and stops at the first missing or unusable
        // value. "x" and "inf" stop the reading, as does a missing chroma, so 12 and 28 stay.
        // "40.9" is truncated to 40 and "359.9" to 359, while "-5" is held at 0 and "720" at 360.
        tintRecord t;
        t.set(12, 28);
        zel::_config_params q;
        // Only the keys a row supplies are put into the preset; a null pointer stands for an
        // absent key.
        if (c.chroma) q.set("chroma", c.chroma);
        if (c.hue) q.set("hue", c.hue);
        t.readPreset(q);
        EXPECT_EQ(t.saturation(), c.saturation);
        EXPECT_EQ(t.hue(), c.hueOut);
    }
}

TEST(SaturationRecord, CaptionStepsAndPresets) {
    saturationRecord r;
    r.build();
    // A new record has all six gains at 1 and hue 0, and each gain is printed with three decimals.
    EXPECT_EQ(r.get_caption(),
              QStringLiteral("Saturation(1.000, 1.000, 1.000, 1.000, 1.000, 1.000)/Hue(0") +
                  kDegree + QStringLiteral(")"));
    r.set(-90, {2.0f, 1.0f, 0.5f, 1.0f, 1.0f, 5.0f});
    r.build();
    EXPECT_EQ(r.get_caption(),
              QStringLiteral("Saturation(2.000, 1.000, 0.500, 1.000, 1.000, 5.000)/Hue(-90") +
                  kDegree + QStringLiteral(")"));
    // One step per control: a color-equalizer with six parameters, one per sector gain, followed
    // by a hue step that takes the signed angle.
    ASSERT_EQ(r.get_operations().size(), 2);
    const zel::_config_params eq = r.get_operations()[0].get_params();
    EXPECT_EQ(r.get_operations()[0].get_name(), "color-equalizer");
    EXPECT_EQ(eq.size(), 6u);
    EXPECT_FLOAT_EQ(eq.get_float("color-equalizer.gain5"), 5.0f);
    EXPECT_EQ(r.get_operations()[1].get_name(), "hue");
    EXPECT_EQ(r.get_operations()[1].get_params().get_int("hue.angle"), -90);

    zel::_config_params p;
    r.writePreset(p);
    saturationRecord back;
    back.readPreset(p);
    EXPECT_EQ(back.hueAngle(), -90);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back.gain(i), r.gain(i));

    // "angle" first, then the gains in order; a bad gain ends the reading.
    zel::_config_params q;
    // The angle is read first and is held to 180. Gain 9 is held to 5 and 0 to 0.2. The NaN at
    // gain2 ends the reading, so gain2 and gain3 keep 1 even though gain3 holds a valid 3.
    q.set_float("angle", 400.0f);
    q.set_float("gain0", 9.0f);
    q.set_float("gain1", 0.0f);
    q.set("gain2", L"nan");
    q.set_float("gain3", 3.0f);
    saturationRecord t;
    t.readPreset(q);
    EXPECT_EQ(t.hueAngle(), 180);
    EXPECT_EQ(t.gain(0), 5.0f);
    EXPECT_EQ(t.gain(1), 0.2f);
    EXPECT_EQ(t.gain(2), 1.0f);
    EXPECT_EQ(t.gain(3), 1.0f);
    saturationRecord none;
    // An empty preset changes nothing.
    none.readPreset(zel::_config_params());
    EXPECT_EQ(none.hueAngle(), 0);
}

TEST(NoiseRecord, CaptionsStepsAndPresets) {
    noiseRecord r;
    r.build();
    // By default only the colour stage is on, with a 3 px radius and a threshold of 32.
    EXPECT_EQ(r.get_caption(), QStringLiteral("Noise Elimination Color(3.000pix, 32.000)"));
    ASSERT_EQ(r.get_operations().size(), 1);
    r.set(true, true);
    r.build();
    // With both stages on, brightness comes first in both the caption and the operations, joined
    // by "/".
    EXPECT_EQ(r.get_caption(), QStringLiteral("Noise Elimination Brightness(3.000pix, 1.000)/Noise "
                                              "Elimination Color(3.000pix, 32.000)"));
    ASSERT_EQ(r.get_operations().size(), 2);
    EXPECT_EQ(r.get_operations()[0].get_name(), "nr-brightness");
    EXPECT_FLOAT_EQ(r.get_operations()[0].get_params().get_float("nr-brightness.sigma"), 1.0f);
    EXPECT_EQ(r.get_operations()[1].get_name(), "nr-chromatic");
    r.set(true, false);
    r.build();
    EXPECT_EQ(r.get_caption(), QStringLiteral("Noise Elimination Brightness(3.000pix, 1.000)"));
    r.set(false, false);
    r.build();
    // With both stages off there is neither a caption nor any operation.
    EXPECT_TRUE(r.get_caption().isEmpty());
    EXPECT_TRUE(r.get_operations().isEmpty());

    r.set(true, false);
    zel::_config_params p;
    r.writePreset(p);
    // The switches are stored as the strings "enable" and "disable".
    EXPECT_EQ(p.get("nr-brightness"), L"enable");
    EXPECT_EQ(p.get("nr-chromatic"), L"disable");
    noiseRecord back;
    back.readPreset(p);
    EXPECT_TRUE(back.brightnessOn());
    EXPECT_FALSE(back.colorOn());

    // Out of range numbers are held to the edits' ranges; a bad value stops.
    zel::_config_params q;
    q.set("nr-brightness", L"enable");
    q.set("nr-chromatic", L"enable");
    // Radius 0 is raised to 1, radius 50 is lowered to 5 and sigma 1000 is lowered to 32. The -inf
    // at sigma_chr is rejected, so the colour threshold keeps its default of 32.
    q.set_float("radius_br", 0.0f);
    q.set_float("radius_chr", 50.0f);
    q.set_float("sigma_br", 1000.0f);
    q.set("sigma_chr", L"-inf");
    noiseRecord t;
    t.readPreset(q);
    EXPECT_EQ(t.brightnessRadius(), 1.0f);
    EXPECT_EQ(t.colorRadius(), 5.0f);
    EXPECT_EQ(t.brightnessThreshold(), 32.0f);
    EXPECT_EQ(t.colorThreshold(), 32.0f);

    // Mappings: the table of the sliders and the typed values.
    EXPECT_NEAR(noiseEliminationOperation::brightnessThresholdOfPosition(12), 32.0, 1e-12);
    EXPECT_EQ(noiseEliminationOperation::positionOfBrightnessThreshold(1.0, -1), 2);
    EXPECT_EQ(noiseEliminationOperation::positionOfBrightnessThreshold(100.0, -1), 12);
    EXPECT_EQ(noiseEliminationOperation::positionOfColorThreshold(2.9, -1), 1);
    EXPECT_EQ(noiseEliminationOperation::positionOfRadius(2.9, -1), 3);
    EXPECT_EQ(noiseEliminationOperation::positionOfRadius(0.0, -1), 0);
}

}  // namespace
