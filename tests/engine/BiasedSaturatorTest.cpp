#include "engine/BiasedSaturator.h"
#include "BlockComparison.h"
#include "SaturatorReference.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace murmora;

// Silence stays exactly silent and small signals pass at unity gain, at every
// drive: the bias and the slope are taken off again.
TEST (BiasedSaturator, SilenceStaysAtZeroAndSmallSignalsAtUnity)
{
    for (float drive : { 1.0f, 1.02f, 3.52f, 15.0f })
    {
        BiasedSaturator saturator;
        const BiasedSaturator::Shape shape = BiasedSaturator::shapeFor (drive);
        const float silence[4] = {}, small[4] = { 1.0e-4f, 1.0e-4f, 1.0e-4f, 1.0e-4f };
        float outL[4], outR[4];
        saturator.processRun (silence, silence, outL, outR, 4, shape);
        EXPECT_EQ (outL[3], 0.0f) << drive;
        saturator.processRun (small, small, outL, outR, 4, shape);
        EXPECT_NEAR (outL[3] / 1.0e-4f, 1.0f, 1.0e-3f) << drive;
    }
}

// Runs of any length, the drive settled or moving from run to run, hand out
// what the plain saturator does sample by sample, to the bit: both take the
// same float steps, and the engine's tanh rounds like the C library's double
// tanh rounded to single precision.
TEST (BiasedSaturator, RunsMatchThePlainSaturator)
{
    for (const test::ReferenceProgramme& programme : test::referenceProgrammes())
    {
        BiasedSaturator saturator;
        float memory[2] = {};
        BiasedSaturator::Shape shape;
        float drive = 1.0f;
        const int length = 20000;
        const std::vector<float> inL = test::noise (length, 1.5f, 21u), inR = test::noise (length, 1.5f, 22u);

        const test::ReferenceComparison result = test::compareWithReference (
            programme, length, 0.0,
            [&] (int block, int)
            {
                drive = programme.control (block, 1.0f, 15.0f);
                shape = BiasedSaturator::shapeFor (drive);
                if (programme.resetsBefore (block))
                {
                    saturator.clear();
                    memory[0] = memory[1] = 0.0f;
                }
            },
            [&] (int start, int count, float* outL, float* outR)
            { saturator.processRun (inL.data() + start, inR.data() + start, outL, outR, count, shape); },
            [&] (int i)
            {
                const size_t k = static_cast<size_t> (i);
                return StereoSample { test::biasedTanhPair (inL[k], memory[0], drive), test::biasedTanhPair (inR[k], memory[1], drive) };
            });

        EXPECT_EQ (result.mismatches, 0) << test::describe ("BiasedSaturator", programme, result);
    }
}
