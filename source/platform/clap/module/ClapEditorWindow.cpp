// Wraps the processor's editor in a component that is parented into the host's X11 window. It
// converts sizes between host pixels and the editor's own pixels through a host scale factor
// clamped to 0.25 to 8. Changes coming from the host in setScale and setSizeFromHost set
// resizingFromHost, so childBoundsChanged does not echo them back. Size changes the editor makes
// itself reach the host through the requestResize callback. adjust works out the size the editor
// would accept without applying it, and when no editor exists, the sizing methods refuse or hand
// sizes back unchanged.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/clap/module/ClapEditorWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

ClapEditorWindow::ClapEditorWindow (juce::AudioProcessor& p, std::function<bool (int, int)> resize)
    : processor (p), requestResize (std::move (resize))
{
    // The window takes ownership of the editor. A null result leaves the window empty, which
    // isValid reports and every sizing method checks.
    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    setOpaque (true);
    addAndMakeVisible (*editor);
    setSize (editor->getWidth(), editor->getHeight());
}

namespace
{
    // Host pixels for a size of the editor's own; sizes follow the editor's
    // size rounded, never its transformed bounds (which may grow by a pixel).
    int toHost (int editorPixels, double scale) { return juce::roundToInt (editorPixels * scale); }
    // Divides and rounds, with a floor of 1, so a tiny host size never gives the editor zero
    // pixels. At scale 1.25, 301 host pixels become roundToInt(240.8) = 241, and toHost gives 241
    // * 1.25 = 301.25, which rounds back to 301.
    int toEditor (int hostPixels, double scale) { return juce::jmax (1, juce::roundToInt (hostPixels / scale)); }
}

ClapEditorWindow::~ClapEditorWindow()
{
    if (editor != nullptr)
    {
        // The processor is told first that its editor is going. The editor is then removed as a
        // child, so it is deleted while no longer part of this window.
        processor.editorBeingDeleted (editor.get());
        removeChildComponent (editor.get());
        editor.reset();
    }
}

void ClapEditorWindow::attachTo (unsigned long x11Parent)
{
    hostWindow = x11Parent;
    // Stays hidden while it is placed on the desktop with the host window as its native parent,
    // and is shown only after the reparent has been flushed.
    setVisible (false);
    addToDesktop (0, (void*) (uintptr_t) x11Parent);

    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
    {
        // Make the X server see the new parent before the host moves or
        // resizes its window.
        juce::X11Symbols::getInstance()->xReparentWindow (display, (::Window) getWindowHandle(), (::Window) x11Parent, 0, 0);
        juce::X11Symbols::getInstance()->xFlush (display);
    }

    setVisible (true);
}

bool ClapEditorWindow::canResize() const
{
    return editor != nullptr && editor->isResizable();
}

juce::Rectangle<int> ClapEditorWindow::adjust (int width, int height) const
{
    if (editor == nullptr)
        return { 0, 0, width, height };

    const auto current = editor->getLocalBounds();
    if (! editor->isResizable())
        return { 0, 0, toHost (current.getWidth(), hostScale), toHost (current.getHeight(), hostScale) };

    // The editor's rule works in its own pixels: take the host's size back
    // through the host's scale, constrain it, and scale the result again.
    juce::Rectangle<int> bounds (0, 0, toEditor (width, hostScale), toEditor (height, hostScale));
    if (auto* constrainer = editor->getConstrainer())
    {
        // The limits are so large that only the constrainer's own minimum, maximum and aspect
        // rules can change the size.
        const auto limits = juce::Rectangle<int> (0, 0, std::numeric_limits<int>::max() / 2, std::numeric_limits<int>::max() / 2);
        // The request is treated as a drag of the bottom and right edges, so the origin stays at
        // 0,0 and only the width and height change.
        constrainer->checkBounds (bounds, current, limits, false, false, true, true);
    }
    return { 0, 0, toHost (bounds.getWidth(), hostScale), toHost (bounds.getHeight(), hostScale) };
}

bool ClapEditorWindow::setScale (double scale)
{
    if (editor == nullptr || ! std::isfinite (scale) || scale <= 0.0)
        return false;

    // A host asking for 10 gets 8. Later calls to adjust, setSizeFromHost and childBoundsChanged
    // all convert with the clamped value.
    hostScale = juce::jlimit (0.25, 8.0, scale);
    const juce::ScopedValueSetter<bool> guard (resizingFromHost, true);
    editor->setScaleFactor ((float) hostScale);
    setSize (toHost (editor->getWidth(), hostScale), toHost (editor->getHeight(), hostScale));
    return true;
}

bool ClapEditorWindow::setSizeFromHost (int width, int height)
{
    if (editor == nullptr || width <= 0 || height <= 0)
        return false;

    const auto bounds = adjust (width, height);
    {
        const juce::ScopedValueSetter<bool> guard (resizingFromHost, true);
        editor->setSize (toEditor (bounds.getWidth(), hostScale), toEditor (bounds.getHeight(), hostScale));
        setSize (bounds.getWidth(), bounds.getHeight());
    }
    // Returns false when the editor's rules changed the request, for example a fixed-aspect editor
    // given 1000x500 that comes back 1000x600. The window already has the adjusted size.
    return bounds.getWidth() == width && bounds.getHeight() == height;
}

void ClapEditorWindow::childBoundsChanged (juce::Component* child)
{
    // Ignored while the host itself is resizing, so a size the host chose is not sent back to it
    // as a new request.
    if (child != editor.get() || resizingFromHost)
        return;

    const auto w = toHost (child->getWidth(), hostScale), h = toHost (child->getHeight(), hostScale);
    // When the scaled size already matches this window, nothing is sent; this also ends the round
    // trip after setSize.
    if (w == getWidth() && h == getHeight())
        return;

    setSize (w, h);
    if (requestResize)
        requestResize (w, h);
}
