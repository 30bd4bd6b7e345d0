#include "engine/RepeatAttackShaper.h"
#include "BlockComparison.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace murmora;

namespace
{
constexpr double kRate = 48000.0;
}

TEST (RepeatAttackShaper, ShortFadeBypassesLongFadeSwellsIn)
{
    RepeatAttackShaper shaper;
    shaper.prepare (kRate);

    // 2 ms: no shaping at all.
    shaper.setFromFade (2.0f, true);
    const auto burst = test::noise (2000, 0.9f, 2u);
    for (float x : burst)
        ASSERT_EQ (shaper.process (x, x).left, x);

    // 250 ms: after silence a full-scale tone starts near silence and reaches
    // about 95 % of its level after about 250 ms.
    shaper.reset();
    shaper.setFromFade (250.0f, true);
    for (int i = 0; i < 4800; ++i)
        shaper.process (0.0f, 0.0f);

    auto gainAfter = [&] (int samples)
    {
        float g = 0.0f;
        for (int i = 0; i < samples; ++i)
            g = shaper.process (1.0f, 1.0f).left;
        return g;
    };

    EXPECT_LT (gainAfter (1), 0.01f);
    EXPECT_LT (gainAfter (static_cast<int> (0.1 * kRate)), 0.8f);
    const float at250 = gainAfter (static_cast<int> (0.15 * kRate));
    EXPECT_NEAR (at250, 0.95f, 0.02f);
    EXPECT_GT (gainAfter (static_cast<int> (0.5 * kRate)), 0.999f);

    // Falling levels pass untouched once the envelope has caught up.
    float last = 0.0f;
    for (int i = 0; i < 48000; ++i)
        last = shaper.process (0.5f, 0.5f).left;
    EXPECT_NEAR (last, 0.5f, 1.0e-3f);
}

namespace
{
// The attack shaper as its description reads, one stereo sample at a time.
struct PlainAttackShaper
{
    double fs = kRate;
    float peak = 0.0f, envelope = 0.0f;
    float attack = 0.0f, attackTarget = 0.0f, shaping = 1.0f, shapingTarget = 1.0f;

    explicit PlainAttackShaper (double rate) : fs (rate) { attack = attackTarget = attackFor (40.0f); }

    float attackFor (float fadeMs) const { return static_cast<float> (1.0 - std::exp (-3.0 / (static_cast<double> (fadeMs) * fs * 0.001))); }

    void setFromFade (float fadeMs, bool immediate)
    {
        const float c = std::clamp (fadeMs, 2.0f, 250.0f);
        attackTarget = attackFor (c);
        shapingTarget = std::clamp ((c - 2.0f) * 0.125f, 0.0f, 1.0f);
        if (immediate)
        {
            attack = attackTarget;
            shaping = shapingTarget;
        }
    }

    StereoSample process (float xL, float xR)
    {
        const float control = static_cast<float> (1.0 - std::exp (-1.0 / (0.02 * fs)));
        const float release = static_cast<float> (std::exp (-1.0 / (0.01 * fs)));
        attack += (attackTarget - attack) * control;
        shaping += (shapingTarget - shaping) * control;
        peak = std::max (peak * release, std::max (std::fabs (xL), std::fabs (xR)));
        if (peak > envelope)
            envelope += (peak - envelope) * attack;
        else
            envelope += (peak - envelope) * (1.0f - release);
        const float ratio = peak > 1.0e-12f ? std::clamp (envelope / peak, 0.0f, 1.0f) : 1.0f;
        const float g = 1.0f + (ratio - 1.0f) * shaping;
        return { xL * g, xR * g };
    }
};
} // namespace

// Blocks, FADE settled or moving between blocks (from 2 ms, no shaping, to
// 100 ms), over stretches that rise and fall (so the envelope both follows
// and falls while both controls have arrived), hand out what the plain shaper
// does, to the bit; a reset sets FADE again at once, as the frame does.
TEST (RepeatAttackShaper, BlocksMatchThePlainShaper)
{
    for (const test::ReferenceProgramme& programme : test::referenceProgrammes())
    {
        RepeatAttackShaper shaper;
        shaper.prepare (programme.rate);
        PlainAttackShaper plain (programme.rate);
        const int length = 40000;
        std::vector<float> inL = test::noise (length, 1.0f, 51u), inR = test::noise (length, 1.0f, 52u);
        for (int i = 0; i < length; ++i)
        {
            // Stretches that rise out of silence and fall back, loud and quiet.
            const float levels[] = { 0.0f, 0.4f, 1.0f, 0.2f, 0.7f, 0.05f };
            const float level = levels[(i / 700) % 6];
            inL[static_cast<size_t> (i)] *= level;
            inR[static_cast<size_t> (i)] *= level;
        }

        const test::ReferenceComparison result = test::compareWithReference (
            programme, length, 0.0,
            [&] (int block, int)
            {
                const float fade = programme.control (block, 0.0f, 100.0f);
                const bool reset = programme.resetsBefore (block);
                if (reset)
                {
                    shaper.reset();
                    plain = PlainAttackShaper (programme.rate);
                }
                shaper.setFromFade (fade, reset);
                plain.setFromFade (fade, reset);
            },
            [&] (int start, int count, float* outL, float* outR)
            {
                std::copy_n (inL.begin() + start, count, outL);
                std::copy_n (inR.begin() + start, count, outR);
                shaper.processBlock (outL, outR, count);
            },
            [&] (int i) { return plain.process (inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)]); });

        EXPECT_EQ (result.mismatches, 0) << test::describe ("RepeatAttackShaper", programme, result);
    }
}
