#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ClapEditorWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

ClapEditorWindow::ClapEditorWindow (juce::AudioProcessor& p, std::function<bool (int, int)> resize)
    : processor (p), requestResize (std::move (resize))
{
    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    setOpaque (true);
    addAndMakeVisible (*editor);
    setSize (editor->getWidth(), editor->getHeight());
}

ClapEditorWindow::~ClapEditorWindow()
{
    if (editor != nullptr)
    {
        processor.editorBeingDeleted (editor.get());
        removeChildComponent (editor.get());
        editor.reset();
    }
}

void ClapEditorWindow::attachTo (unsigned long x11Parent)
{
    hostWindow = x11Parent;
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
    juce::Rectangle<int> bounds (0, 0, width, height);
    if (editor == nullptr)
        return bounds;

    if (! editor->isResizable())
        return editor->getLocalBounds();

    if (auto* constrainer = editor->getConstrainer())
    {
        const auto limits = juce::Rectangle<int> (0, 0, std::numeric_limits<int>::max() / 2, std::numeric_limits<int>::max() / 2);
        constrainer->checkBounds (bounds, editor->getLocalBounds(), limits, false, false, true, true);
    }
    return bounds;
}

bool ClapEditorWindow::setSizeFromHost (int width, int height)
{
    if (editor == nullptr || width <= 0 || height <= 0)
        return false;

    const auto bounds = adjust (width, height);
    {
        const juce::ScopedValueSetter<bool> guard (resizingFromHost, true);
        editor->setSize (bounds.getWidth(), bounds.getHeight());
        setSize (bounds.getWidth(), bounds.getHeight());
    }
    return bounds.getWidth() == width && bounds.getHeight() == height;
}

void ClapEditorWindow::childBoundsChanged (juce::Component* child)
{
    if (child != editor.get() || resizingFromHost)
        return;

    const auto w = child->getWidth(), h = child->getHeight();
    if (w == getWidth() && h == getHeight())
        return;

    setSize (w, h);
    if (requestResize)
        requestResize (w, h);
}
