// Xlib's declarations (JUCE loads the library itself, so its calls go through
// JUCE's symbol table) are only needed here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/screen/KivWindowOnScreen.h"

namespace
{
#if JUCE_LINUX || JUCE_BSD
    ::Display* xDisplay()
    {
        // When JUCE has not created its X window system, this returns null and both functions use
        // JUCE's own answers; it never creates one.
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }
#endif
}

std::optional<juce::Rectangle<int>> KivWindowOnScreen::areaOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return std::nullopt;

    auto& top = peer->getComponent();
    // The component's bounds in the top-level component's coordinates, still in logical units.
    const auto local = top.getLocalArea (&component, component.getLocalBounds());

#if JUCE_LINUX || JUCE_BSD
    if (auto* display = xDisplay())
    {
        auto& x = *juce::X11Symbols::getInstance();
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        const auto window = (::Window) peer->getNativeHandle();
        ::Window child = 0;
        int rootX = 0, rootY = 0;
        // Translating the window's (0, 0) to the root window gives its position as the server
        // knows it now, including host moves that JUCE missed.
        if (x.xTranslateCoordinates (display, window, x.xRootWindow (display, x.xDefaultScreen (display)), 0, 0,
                                     &rootX, &rootY, &child))
        {
            // The window's pixels are the desktop's physical ones; components count in logical units.
            const auto origin = juce::Desktop::getInstance().getDisplays().physicalToLogical (juce::Point<int> (rootX, rootY));
            // For example, a local area (10, 10, 100, 50) with scale 2 and origin (300, 200)
            // becomes (320, 220, 200, 100).
            const auto scale = top.getDesktopScaleFactor() / juce::Desktop::getInstance().getGlobalScaleFactor();
            return local.toFloat().transformedBy (juce::AffineTransform::scale (scale))
                       .translated ((float) origin.x, (float) origin.y)
                       .getSmallestIntegerContainer();
        }
    }
#endif
    // Reached without a display, off X11, or when the server refuses the translation.
    return component.getScreenBounds();
}

bool KivWindowOnScreen::isViewable (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return false;

#if JUCE_LINUX || JUCE_BSD
    if (auto* display = xDisplay())
    {
        auto& x = *juce::X11Symbols::getInstance();
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        ::XWindowAttributes attributes {};
        // Xlib reports IsViewable only when this window and all of its ancestors are mapped, so a
        // host's unmapped parent window gives false.
        if (x.xGetWindowAttributes (display, (::Window) peer->getNativeHandle(), &attributes))
            return attributes.map_state == IsViewable;
    }
#endif
    // Without an answer from the server, this falls back to JUCE's own visibility, which cannot
    // see the host hiding its window.
    return component.isShowing();
}
