#pragma once

#include "core/IKivProcessorInterface.h"

#include <memory>

class IKivOptionsMenuActions;
class KivProperties;
class Params;
class SysexHandler;

/** What the preset bar, the toolbar and the options menu see of the
    processor, which implements it: its preset operations, the objects whose
    settings they show and change on the message thread, and the options
    menu's actions. */
class IKivBrowserProcessor : public IKivProcessorInterface
{
public:
    virtual Params& getParams() = 0;
    virtual KivProperties& getProperties() = 0;
    virtual SysexHandler& getSysexHandler() = 0;
    virtual bool isImportingSysexToPresetFiles() const = 0;
    virtual std::unique_ptr<IKivOptionsMenuActions> createOptionsMenuActions() = 0;
    /** The sound no longer stands for a preset file: it gets `name`, no file
        and no author, description or tags of the preset it came from. */
    virtual void startNewProgram (const juce::String& name) = 0;
};
