// The view object as a host drives it: created through the view creator, opened, idled,
// closed and destroyed on the host's user-interface thread. Needs a display.

#include "AaxTestSupport.h"
#include "DisplayCheck.h"
#include "HostInstance.h"
#include "packaging/aax/layer/StemFormat.h"

using namespace aaxlayer;

class AaxViewTest : public testing::Test
{
protected:
    // Fatal assertions in SetUp keep the test body from running, so the tests may use effect and
    // instance without checking them.
    void SetUp() override
    {
        ASSERT_TRUE (isDisplayAvailable()) << "no X display (DISPLAY: the fixture's Xvfb)";

        collection = registerPlugin();
        ASSERT_NE (collection, nullptr) << LoadedModule::get().getError();
        effect = collection->effects.front().descriptor;
        instance = std::make_unique<HostInstance> (*effect, stemStereo);
        ASSERT_TRUE (instance->isValid());
    }

    // Ends the instance while the collection is still alive, because the instance keeps a
    // component pointer looked up in the collection's effect.
    void TearDown() override { instance.reset(); }

    std::unique_ptr<RecordingCollection> collection;
    const RecordingEffectDescriptor* effect = nullptr;
    std::unique_ptr<HostInstance> instance;
};

TEST_F (AaxViewTest, OpensTheEditorAtItsSizeAndClosesIt)
{
    auto view = instance->createView (*effect);
    ASSERT_NE (view, nullptr);

    int32_t width = 0, height = 0;
    // A view that has not been opened has no size to report.
    EXPECT_EQ (view->getSize (&width, &height), notAvailable);

    // The second round shows that a closed view can be opened again, with the same size and the
    // same answers.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_EQ (view->open (nullptr), ok);

        for (int i = 0; i < 5; ++i)
            view->idle();

        ASSERT_EQ (view->getSize (&width, &height), ok);
        EXPECT_EQ (width, 900);
        EXPECT_EQ (height, 500);
        EXPECT_EQ (instance->getHost().viewWidth, 900);
        EXPECT_EQ (instance->getHost().viewHeight, 500);

        // Processing goes on while the editor is open (it feeds the analysers then).
        const auto input = makeNoise (2, 512);
        EXPECT_EQ (instance->process (input).size(), 2u);

        EXPECT_EQ (view->close(), ok);
        EXPECT_EQ (view->getSize (&width, &height), notAvailable);
    }

    // The view is closed here but still exists, as does the instance, so the module must answer
    // busy; only destroying both lets it be unloaded.
    EXPECT_EQ (LoadedModule::get().canUnloadNow (LoadedModule::get().getHost()), busy);
    view.reset();
    instance.reset();
    EXPECT_EQ (LoadedModule::get().canUnloadNow (LoadedModule::get().getHost()), ok);
}

// An instance takes one open view at a time. The refusal is not lasting: the same second object
// opens once the first has closed.
TEST_F (AaxViewTest, SecondViewOfAnInstanceStaysClosedWhileTheFirstIsOpen)
{
    auto first = instance->createView (*effect);
    auto second = instance->createView (*effect);
    ASSERT_NE (second, nullptr);

    ASSERT_EQ (first->open (nullptr), ok);
    EXPECT_EQ (second->open (nullptr), notAvailable);
    EXPECT_EQ (first->close(), ok);

    EXPECT_EQ (second->open (nullptr), ok);
    EXPECT_EQ (second->close(), ok);
}

TEST_F (AaxViewTest, ViewWithoutParametersObjectDoesNotOpen)
{
    // Calls the creator directly, because HostInstance::createView returns null for a view whose
    // initialise fails and would leave nothing to open.
    std::unique_ptr<EffectView> view (effect->viewCreator());
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->initialise (nullptr), invalidArgument);
    EXPECT_EQ (view->open (nullptr), notAvailable);
}
