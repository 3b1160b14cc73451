#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/numbers.h"
#include "engine/presentation.h"
#include "engine/quick_sines.h"

namespace leafshow {
namespace {

class WaveSamplerTest : public ::testing::Test {
protected:
    WaveSamplerTest() { presentation.buildHeightMap(); }

    void runFrames(int count) {
        for (int i = 0; i < count; ++i) presentation.sampleWave();
    }
    // The sway of a cell in the current frame, from the formula.
    int swayOffset(int cell) const {
        const Ext sine = extSin((Ext{presentation.frameCount} + cell) / 100);
        return static_cast<int>(extFloor(sine * Ext{presentation.swayAmplitude}));
    }

    TextScreen screen;
    Presentation presentation{screen};
};

TEST_F(WaveSamplerTest, FirstFrame) {
    runFrames(1);
    EXPECT_EQ(presentation.frameCount, 1.0f);
    EXPECT_EQ(presentation.wavePhase, 0.05f);
    EXPECT_EQ(presentation.swayPhase, 0.03f);
    EXPECT_EQ(presentation.swayAmplitude, 0.44993249f);
    EXPECT_EQ(presentation.waveBase, 1560.0f);
    for (int cell = 0; cell < kFrameCells; ++cell) {
        const bool swaysBack = (cell >= 314 && cell <= 627) || cell >= 942;
        EXPECT_EQ(presentation.FrameBuffer[cell], presentation.HeightMap[cell + (swaysBack ? 1559 : 1560)]) << cell;
    }
}

TEST_F(WaveSamplerTest, WindowSlidesAndRests) {
    const std::vector<float> frames1to10 = {1560, 1640, 1720, 1800, 1880, 1960, 2040, 2080, 2160, 2240};
    const std::vector<float> frames27to40 = {3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 2960, 2920, 2920, 2880};
    std::vector<float> early, late;
    for (int frame = 1; frame <= 40; ++frame) {
        presentation.sampleWave();
        if (frame <= 10) early.push_back(presentation.waveBase);
        if (frame >= 27) late.push_back(presentation.waveBase);
        if (frame == 26) {
            EXPECT_LT(presentation.waveBase, 3000);
        }
    }
    EXPECT_EQ(early, frames1to10);
    EXPECT_EQ(late, frames27to40);
}

// The phases accumulate in single precision, so they drift from 50, 30, 500, 300.
TEST_F(WaveSamplerTest, CountersAccumulateInSinglePrecision) {
    runFrames(1000);
    EXPECT_EQ(presentation.frameCount, 1000.0f);
    EXPECT_EQ(presentation.wavePhase, 49.999523f);
    EXPECT_EQ(presentation.swayPhase, 30.000273f);
    runFrames(9000);
    EXPECT_EQ(presentation.frameCount, 10000.0f);
    EXPECT_EQ(presentation.wavePhase, 499.95145f);
    EXPECT_EQ(presentation.swayPhase, 299.98944f);
}

// Products a few millionths from a whole number: the sway they give depends on
// evaluating without rounding to single precision on the way.
TEST_F(WaveSamplerTest, ProductsNearWholeNumbers) {
    struct Case {
        int frame, cell, offset;
    } const cases[] = {{2019, 468, 3}, {2128, 317, -9}};
    int frame = 0;
    for (const Case& c : cases) {
        runFrames(c.frame - frame);
        frame = c.frame;
        EXPECT_EQ(swayOffset(c.cell), c.offset) << "frame " << c.frame;
        const int n = frame + c.cell;
        const int index = c.cell + static_cast<int>(presentation.waveBase) + c.offset;
        EXPECT_EQ(presentation.FrameBuffer[c.cell], presentation.HeightMap[index]);
        // Rounding the sine's argument and result to float lands on the other side.
        const float roughSine = std::sin(static_cast<float>(n) / 100.0f);
        EXPECT_NE(static_cast<int>(std::floor(roughSine * presentation.swayAmplitude)), c.offset);
    }
}

// The quick decision in double must agree with the formula's precision on
// either side of whole numbers, products exactly whole included, on both
// paths, with the ring's doubles as the quick estimates of the real sines.
std::vector<Ext> exactSines;
Ext exactSineOfCase(std::int64_t n) { return exactSines[static_cast<std::size_t>(n)]; }

TEST(SwayOffsets, QuickPathsAgreeWithLongDouble) {
    exactSines.clear();
    std::vector<double> rounded;
    for (int whole = -15; whole <= 15; ++whole) {
        for (double nudge : {0.0, 1e-17, -1e-17, 1e-12, -1e-12, 1e-9, -1e-9, 0.3})
            exactSines.push_back((static_cast<Ext>(whole) + nudge) / 15);
    }
    for (const Ext& s : exactSines) rounded.push_back(static_cast<double>(s));
    SwaySines ring;
    ring.cover(1, 1000);
    for (int n = 1; n < 1000; n += 7) {
        exactSines.push_back(SwaySines::exactSineOf(n));
        rounded.push_back(ring.from(1)[n - 1]);
    }
    std::vector<float> amplitudes;
    for (float a : {15.0f, 14.999999f, 0.44993249f, -15.0f, -7.25f, 2.5142703f}) amplitudes.push_back(a);
    const int count = static_cast<int>(exactSines.size());
    for (float a : amplitudes) {
        std::vector<std::int32_t> vector(exactSines.size()), portable(exactSines.size());
        swayOffsets(rounded.data(), 0, exactSineOfCase, a, count, vector.data());
        swayOffsetsPortable(rounded.data(), 0, exactSineOfCase, a, count, portable.data());
        for (int i = 0; i < count; ++i) {
            const auto expected = static_cast<std::int32_t>(extFloor(exactSines[static_cast<std::size_t>(i)] * Ext{a}));
            ASSERT_EQ(vector[i], expected) << "amplitude " << a << " sine " << static_cast<double>(exactSines[static_cast<std::size_t>(i)]);
            ASSERT_EQ(portable[i], expected) << "amplitude " << a << " sine "
                                             << static_cast<double>(exactSines[static_cast<std::size_t>(i)]);
        }
    }
}

// The ring's doubles stay close to the exact sines over the whole range
// of n, up to where frameCount stops, and across a seek.
TEST(SwayOffsets, RingIsCloseToTheLongDoubleSines) {
    SwaySines ring;
    for (std::int64_t first :
         {std::int64_t{1}, std::int64_t{4321}, std::int64_t{1000000}, std::int64_t{16777216 - 500}, std::int64_t{16777216}}) {
        ring.cover(first, 1000);
        for (int i = 0; i < 1000; ++i) {
            const Ext difference = Ext{ring.from(first)[i]} - SwaySines::exactSineOf(first + i);
            ASSERT_LT(std::fabs(static_cast<double>(difference)), 2e-14) << first + i;
        }
    }
}

// The frame's amplitude and window start, decided in double, must be the
// formula's results over the whole life of the phases.
TEST(SwayOffsets, PhaseSinesMatchLongDoubleOverTheCountersLife) {
    TextScreen screen;
    Presentation p(screen);
    int checked = 0;
    for (std::int64_t frame = 1; frame <= 18073800; ++frame) {
        p.skipFrame();
        if (frame % 61 != 0 && frame > 5000) continue;
        ASSERT_EQ(swayAmplitudeOf(p.swayPhase), store(extSin(Ext{p.swayPhase}) * 15)) << frame;
        ASSERT_EQ(waveBaseOf(p.wavePhase), store(extFloor(extSin(Ext{p.wavePhase}) * 38) * 40 + 1520)) << frame;
        ++checked;
    }
    EXPECT_GT(checked, 290000);
}

// The quick per-cell decision must agree with the plain formula everywhere,
// including near frame 16,777,216, where frameCount stops.
TEST_F(WaveSamplerTest, CachedSinesMatchTheDirectFormula) {
    TextScreen otherScreen;
    Presentation direct(otherScreen);
    direct.buildHeightMap();
    auto compareFrames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            presentation.sampleWave();
            direct.sampleWaveDirect();
            ASSERT_EQ(presentation.frameCount, direct.frameCount);
            ASSERT_EQ(presentation.waveBase, direct.waveBase);
            ASSERT_EQ(presentation.swayAmplitude, direct.swayAmplitude);
            ASSERT_EQ(presentation.FrameBuffer, direct.FrameBuffer) << "frame " << presentation.frameCount;
        }
    };
    compareFrames(3000);
    const std::int64_t sinesBefore = presentation.swaySines().computed();
    compareFrames(1000);
    EXPECT_LE(presentation.swaySines().computed() - sinesBefore, 1000);

    // Frames counted here: frameCount itself stops at 2^24.
    std::int64_t frame = 4000;
    auto skipTo = [&](std::int64_t target) {
        for (; frame < target; ++frame) {
            presentation.skipFrame();
            direct.skipFrame();
        }
    };
    skipTo(16777216 - 300);
    compareFrames(600);
    frame += 600;
    EXPECT_EQ(presentation.frameCount, 16777216.0f);
    // Where the amplitude stops too, so the offsets are reused, and where the window stops.
    for (std::int64_t stop : {16832417, 18073720}) {
        skipTo(stop - 30);
        compareFrames(60);
        frame += 60;
    }
}

TEST_F(WaveSamplerTest, ClampsKeepSamplesInsideTheMap) {
    // Phases set so that the next frame has the window at the top (waveBase 0)
    // and a full sway backwards at the first cells.
    const Ext quarterTurn = Ext{1.5707963267948966};
    presentation.wavePhase = store(3 * quarterTurn - Ext{0.05});
    presentation.swayPhase = store(quarterTurn - Ext{0.03});
    presentation.frameCount = 467;
    runFrames(1);
    ASSERT_EQ(presentation.waveBase, 0);
    ASSERT_EQ(swayOffset(3), -15);
    EXPECT_EQ(presentation.FrameBuffer[3], presentation.HeightMap[0]);
    EXPECT_EQ(presentation.FrameBuffer[3], 6);

    // Window at the bottom and a forward sway at the last cells.
    presentation.wavePhase = store(quarterTurn - Ext{0.05});
    for (float frameCount = 0;; ++frameCount) {
        presentation.frameCount = frameCount;
        presentation.swayPhase = store(quarterTurn - Ext{0.03});
        runFrames(1);
        if (swayOffset(995) == 12) break;
        presentation.wavePhase = store(quarterTurn - Ext{0.05});
    }
    ASSERT_EQ(presentation.waveBase, 3000);
    EXPECT_EQ(presentation.FrameBuffer[995], presentation.HeightMap[3999]);
    EXPECT_EQ(presentation.FrameBuffer[995], 18);
    for (float v : presentation.FrameBuffer) ASSERT_TRUE(v >= 0 && v <= 25);
}

// Each counter grows until single precision stops it; the frame at which it
// first reaches each bound follows from its rounded steps.
TEST(CounterLife, CountersStopWhereSinglePrecisionStopsThem) {
    struct Bound {
        float Presentation::*counter;
        float bound;
        std::int64_t firstFrame;
    } const bounds[] = {
        {&Presentation::frameCount, 16777216.0f, 16777216}, {&Presentation::wavePhase, 4096.0f, 81864},
        {&Presentation::wavePhase, 16384.0f, 328588},       {&Presentation::wavePhase, 65536.0f, 1296504},
        {&Presentation::wavePhase, 262144.0f, 5490808},     {&Presentation::wavePhase, 1048576.0f, 18073720},
        {&Presentation::swayPhase, 4096.0f, 136418},        {&Presentation::swayPhase, 8192.0f, 273936},
        {&Presentation::swayPhase, 16384.0f, 544536},       {&Presentation::swayPhase, 32768.0f, 1103777},
        {&Presentation::swayPhase, 524288.0f, 16832417},
    };
    TextScreen screen;
    Presentation presentation(screen);
    std::vector<std::int64_t> reached(std::size(bounds), 0);
    for (std::int64_t frame = 1; frame <= 18073722; ++frame) {
        presentation.skipFrame();
        for (std::size_t i = 0; i < std::size(bounds); ++i) {
            if (!reached[i] && presentation.*bounds[i].counter >= bounds[i].bound) reached[i] = frame;
        }
    }
    for (std::size_t i = 0; i < std::size(bounds); ++i) EXPECT_EQ(reached[i], bounds[i].firstFrame) << "bound " << bounds[i].bound;
    // The last three stop for good.
    EXPECT_EQ(presentation.frameCount, 16777216.0f);
    EXPECT_EQ(presentation.wavePhase, 1048576.0f);
    EXPECT_EQ(presentation.swayPhase, 524288.0f);

    presentation.buildHeightMap();
    presentation.sampleWave();
    EXPECT_EQ(presentation.waveBase, 2000);
    EXPECT_EQ(presentation.swayAmplitude, 2.5142703f);
    const auto frame = presentation.FrameBuffer;
    presentation.sampleWave();
    EXPECT_EQ(presentation.FrameBuffer, frame);
}

}  // namespace
}  // namespace leafshow
