#include "ToolbarComponent.h"

ToolbarComponent::ToolbarComponent (KivCore&, KivPresetPopupMenu&, IKivLookAndFeel&)
{
    setInterceptsMouseClicks (false, true);
}

ToolbarComponent::~ToolbarComponent() = default;

int ToolbarComponent::getLastButtonRight() const
{
    // Where the icon row ends with the bar centred at the full width.
    return 946;
}
