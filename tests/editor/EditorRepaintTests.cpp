// What the editor repaints and when: analyser updates repaint only the plot, at most 30 times a
// second and only when a fresh spectrum changes what the plot shows; a processor change repaints
// the whole editor once.
// A recording cached image on the editor sees every repaint of the editor and of its children
// as an invalidated area in the editor's coordinates; the editor needs no screen for that.

#include "tests/editor/EditorFixture.h"

#include <vector>

namespace
{
    class RepaintRecorder : public juce::CachedComponentImage
    {
    public:
        explicit RepaintRecorder (juce::Component& c) : owner (c) {}

        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, true); }
        bool invalidateAll() override { return record (owner.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& area) override { return record (area); }
        void releaseResources() override {}

        struct Repaint
        {
            juce::Rectangle<int> area;
            double timeMs;
        };

        std::vector<Repaint> repaints;

    private:
        bool record (juce::Rectangle<int> area)
        {
            repaints.push_back ({ area, juce::Time::getMillisecondCounterHiRes() });
            return true;
        }

        juce::Component& owner;
    };

    class EditorRepaintTest : public EditorFixture
    {
    protected:
        static constexpr int blockSize = 512;
        static constexpr double sampleRate = 48000.0;

        void SetUp() override
        {
            processor->prepareToPlay (sampleRate, blockSize);
            openEditor();
            editor->setVisible (true); // repaints reach the editor only when it is visible
            recorder = new RepaintRecorder (*editor);
            editor->setCachedComponentImage (recorder); // the editor owns it

            // The first paint, as on a screen.
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
            pumpMessages (100);
            recorder->repaints.clear();
        }

        void TearDown() override
        {
            EditorFixture::TearDown();
            processor->releaseResources();
        }

        // Plays noise through the processor at the pace of real time, running the message loop
        // between blocks, as a host's audio thread and the message thread would interleave.
        void playNoise (int milliseconds, float level)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            const auto blockMs = 1000.0 * blockSize / sampleRate;
            const auto start = juce::Time::getMillisecondCounterHiRes();

            for (int played = 0; played * blockMs < milliseconds; ++played)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));

                processor->processBlock (block, midi);

                while (juce::Time::getMillisecondCounterHiRes() < start + (played + 1) * blockMs)
                    pumpMessages (1);
            }
        }

        int countWholeEditorRepaints() const
        {
            int count = 0;

            for (const auto& r : recorder->repaints)
                count += r.area == editor->getLocalBounds() ? 1 : 0;

            return count;
        }

        RepaintRecorder* recorder = nullptr;
        juce::Random random { 11 };
    };
} // namespace

TEST_F (EditorRepaintTest, FreshSpectraRepaintOnlyThePlotAtMostThirtyTimesASecond)
{
    playNoise (1500, 0.3f);
    const auto& repaints = recorder->repaints;

    // Two analysers at about 23 spectra a second each: the 33 ms timer finds one nearly always.
    EXPECT_GE (repaints.size(), 20u);
    EXPECT_LE (repaints.size(), 1500u / 33u + 2u);

    for (size_t i = 0; i < repaints.size(); ++i)
    {
        EXPECT_TRUE (editor->getPlotArea().contains (repaints[i].area)) << repaints[i].area.toString();

        if (i > 0)
        {
            EXPECT_GE (repaints[i].timeMs - repaints[i - 1].timeMs, 20.0) << "repaint " << i;
        }
    }
}

// Silence is analysed like any sound, and its spectra are fresh as often, but they show nothing
// new: nothing is repainted. Without audio there are no fresh spectra at all.
TEST_F (EditorRepaintTest, SpectraThatShowNothingNewRepaintNothing)
{
    pumpMessages (500);
    EXPECT_TRUE (recorder->repaints.empty()) << "no audio";

    playNoise (1000, 0.0f);
    EXPECT_TRUE (recorder->repaints.empty()) << "silence";
    EXPECT_TRUE (processor->checkAnalysersForNewData() || pollUntil ([&]
                                                                     { return processor->checkAnalysersForNewData(); },
                                                                     1000))
        << "the silence was analysed";
}

TEST_F (EditorRepaintTest, AProcessorChangeRepaintsTheWholeEditorOnce)
{
    automate (Processor::getGainParameterID (2), 2.0f);
    ASSERT_TRUE (pumpUntil ([&]
                            { return countWholeEditorRepaints() > 0; }));
    pumpMessages (200);
    EXPECT_EQ (countWholeEditorRepaints(), 1);
}
