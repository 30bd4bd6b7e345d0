#include "engine/OutputStage.h"

namespace murmora
{

namespace
{
    int rampSamples (double seconds, double rate) noexcept
    {
        const double n = std::floor (seconds * rate);
        return n > 0.0 && n < 1.0e9 ? static_cast<int> (n) : 0;
    }
}

void OutputStage::prepare (double hostRate, float mixShare, float gain) noexcept
{
    gainRamp.setRampLength (rampSamples (0.02, hostRate));
    mixRamp.setRampLength (rampSamples (0.03, hostRate));
    limiterRelease = releaseCoefficient (0.15, hostRate);
    reset (mixShare, gain);
}

void OutputStage::reset (float mixShare, float gain) noexcept
{
    limiterGain = 1.0f;
    gainRamp.setImmediate (gain);
    mixRamp.setImmediate (mixShare);
    mixCached = false;
}

float OutputStage::gainForDecibels (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

} // namespace murmora
