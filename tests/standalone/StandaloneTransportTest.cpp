#include "standalone/StandaloneTransport.h"
#include "standalone/TapTempo.h"

#include <gtest/gtest.h>

#include <limits>

using murmora::StandaloneTransport;
using murmora::TapTempo;

// What the processor reads from the play head: the tempo, the beat position
// moved on by every sample played at the tempo of the moment, playing.
TEST (StandaloneTransport, ReadsAsAPlayingHostAtItsTempo)
{
    StandaloneTransport transport;
    auto position = transport.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (*position->getBpm(), 120.0);
    EXPECT_EQ (*position->getPpqPosition(), 0.0);
    EXPECT_TRUE (position->getIsPlaying());

    transport.setTempo (100.0);
    transport.advance (14400, 48000.0); // 0.3 s at 100 BPM: half a beat
    transport.advance (512, 48000.0);
    transport.setTempo (150.0);         // a new tempo goes on from where the beat is
    transport.advance (9600, 48000.0);  // 0.2 s at 150 BPM: half a beat
    position = transport.getPosition();
    EXPECT_EQ (*position->getBpm(), 150.0);
    EXPECT_NEAR (*position->getPpqPosition(), 0.5 + 512 / 48000.0 * 100.0 / 60.0 + 0.5, 1.0e-12);
    EXPECT_EQ (*position->getTimeInSamples(), 14400 + 512 + 9600);
    EXPECT_TRUE (position->getIsPlaying());

    // Nothing played, or no rate yet: the position stays.
    transport.advance (0, 48000.0);
    transport.advance (512, 0.0);
    EXPECT_EQ (*transport.getPosition()->getTimeInSamples(), 14400 + 512 + 9600);
}

TEST (StandaloneTransport, TempoKeptToTheEnginesRange)
{
    const struct { double asked, kept; } cases[] = {
        { 97.5, 97.5 }, { 20.0, 20.0 }, { 400.0, 400.0 }, { 5.0, 20.0 }, { 900.0, 400.0 }, { -3.0, 20.0 },
        { std::numeric_limits<double>::quiet_NaN(), 120.0 }, { std::numeric_limits<double>::infinity(), 120.0 },
    };
    for (const auto& c : cases)
    {
        StandaloneTransport transport;
        transport.setTempo (c.asked);
        EXPECT_EQ (transport.getTempo(), c.kept) << c.asked;
    }
}

TEST (TapTempo, FollowsTheLastTaps)
{
    TapTempo taps;
    EXPECT_FALSE (taps.tap (1000.0).has_value()); // one tap is no tempo yet
    EXPECT_DOUBLE_EQ (*taps.tap (1500.0), 120.0);
    EXPECT_DOUBLE_EQ (*taps.tap (2000.0), 120.0);

    // One late tap moves the tempo by its share of the last four intervals.
    EXPECT_NEAR (*taps.tap (2600.0), 60000.0 / ((500.0 + 500.0 + 600.0) / 3.0), 1.0e-9);
    taps.tap (3100.0);
    taps.tap (3600.0);
    taps.tap (4100.0);
    EXPECT_DOUBLE_EQ (*taps.tap (4600.0), 120.0); // the late one has passed out of the four

    // A pause longer than a beat at 20 BPM starts a new count.
    EXPECT_FALSE (taps.tap (8000.0).has_value());
    EXPECT_DOUBLE_EQ (*taps.tap (8600.0), 100.0);

    // Taps faster than the engine follows give its fastest tempo; a beat at
    // its slowest tempo still counts.
    TapTempo fast;
    fast.tap (0.0);
    EXPECT_EQ (*fast.tap (100.0), 400.0);
    TapTempo slow;
    slow.tap (0.0);
    EXPECT_DOUBLE_EQ (*slow.tap (3000.0), 20.0);
}
