// The test programs that build the processor run with JUCE's message manager, as the plug-in
// does in a host: its parameter tree starts a timer, which JUCE asserts needs one, and JUCE's
// timer thread is deleted only when the message manager shuts down.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
class MessagesJuce : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environnement = ::testing::AddGlobalTestEnvironment (new MessagesJuce);
} // namespace
