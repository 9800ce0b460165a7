#include "ServiceControlDialog.h"

ServiceControlDialog::ServiceControlDialog (juce::Component&, KivCore&)
{
    setOpaque (true);
}

ServiceControlDialog::~ServiceControlDialog() = default;

void ServiceControlDialog::refreshEntries() {}

void ServiceControlDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff161616));
}
