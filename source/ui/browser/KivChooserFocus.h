#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Puts the keyboard focus into the name box of the file chooser just
    launched. JUCE gives it to the dialog itself, and gives it back to the
    dialog whenever the window regains the focus, even over a click into the
    name box that brought the focus back (the host or the window manager had
    taken it meanwhile): that click then left no caret. With the box holding
    the focus, a name can be typed at once, and it is the box that the focus
    returns to (also when the editor's window regains the focus as the dialog
    opens, which JUCE hands to whatever held it before). Message thread. */
struct KivChooserFocus
{
    static void focusNameBox();
};
