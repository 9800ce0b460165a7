// Compiled into the VST3 and VST2 modules of test builds only: lets the editor
// harness read the module's own component tree, which a host cannot reach
// (the module carries its own copy of JUCE). Read-only.

#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/browser/FilterComponent.h"
#include "ui/browser/KivDialogComponent.h"
#include "ui/browser/PresetComponent.h"
#include "ui/editor/KivMidiSelectorComponent.h"
#include "ui/editor/KivScalableComponent.h"
#include "ui/editor/MasterComponent.h"
#include "ui/kit/KivLookAndFeelBase.h"
#include "ui/kit/KivDisplay.h"
#include "platform/screen/KivSharedTicks.h"
#include "platform/screen/KivTimerWhileShowing.h"

#include <cstring>
#include <cxxabi.h>
#include <typeinfo>

namespace
{
    juce::String className (const juce::Component& c)
    {
        int status = 0;
        char* demangled = abi::__cxa_demangle (typeid (c).name(), nullptr, nullptr, &status);
        juce::String name (status == 0 && demangled != nullptr ? demangled : typeid (c).name());
        std::free (demangled);
        return name;
    }

    juce::String lookAndFeelName (juce::LookAndFeel& laf)
    {
        int status = 0;
        char* demangled = abi::__cxa_demangle (typeid (laf).name(), nullptr, nullptr, &status);
        juce::String name (status == 0 && demangled != nullptr ? demangled : typeid (laf).name());
        std::free (demangled);
        return name;
    }

    juce::String clean (juce::String text)
    {
        return text.replaceCharacters ("\t\n\r", "   ");
    }

    void describe (juce::String& out, juce::Component& top, juce::Component& c, int depth)
    {
        const auto area = top.getLocalArea (&c, c.getLocalBounds());
        juce::String toggle ("-1"), text;
        if (auto* button = dynamic_cast<juce::Button*> (&c))
        {
            toggle = button->getToggleState() ? "1" : "0";
            text = button->getButtonText();
        }
        else if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            text = label->getText();
        }
        else if (auto* display = dynamic_cast<KivDisplay*> (&c))
        {
            text = display->getParameterLabel() + "=" + display->getValueText();
        }
        else if (auto* master = dynamic_cast<MasterComponent*> (&c))
        {
            text = master->getStatusText();
        }
        else if (auto* selector = dynamic_cast<KivMidiSelectorComponent*> (&c))
        {
            text = selector->getLabelText();
        }
        else if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
        {
            text = combo->getText();
        }
        else if (auto* slider = dynamic_cast<juce::Slider*> (&c))
        {
            text = juce::String (slider->getValue(), 6);
        }
        else if (dynamic_cast<KivScalableComponent*> (&c) != nullptr)
        {
            // The theme the surface draws with: background, text, ENV 1, ENV 2.
            for (int id : { KivLookAndFeelBase::backgroundColourId, KivLookAndFeelBase::textColourId,
                            KivLookAndFeelBase::env1ColourId, KivLookAndFeelBase::env2ColourId })
                text << (text.isEmpty() ? "" : " ") << c.findColour (id).toString();
        }
        else if (auto* bar = dynamic_cast<PresetComponent*> (&c))
        {
            text = bar->getShownName();
        }
        else if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
        {
            text = editor->getText();
        }
        else if (auto* chip = dynamic_cast<FilterComponent*> (&c))
        {
            text = chip->displayName;
        }
        else if (auto* box = dynamic_cast<KivDialogComponent*> (&c))
        {
            text = box->isWarning() ? "icon:warning" : "icon:none";
        }
        else if (auto* alert = dynamic_cast<juce::AlertWindow*> (&c))
        {
            // The icon the box draws beside its message.
            switch (alert->getAlertType())
            {
                case juce::MessageBoxIconType::InfoIcon:     text = "icon:information"; break;
                case juce::MessageBoxIconType::WarningIcon:  text = "icon:warning"; break;
                case juce::MessageBoxIconType::QuestionIcon: text = "icon:question"; break;
                case juce::MessageBoxIconType::NoIcon:       text = "icon:none"; break;
            }
        }
        else if (const auto kind = className (c); kind.endsWith ("ItemComponent") || kind.endsWith ("RowComponent"))
        {
            // Pop-up menu items and list rows (a file chooser's files) carry
            // their text only for accessibility; a menu item's tick is its toggle.
            if (auto* handler = c.getAccessibilityHandler())
            {
                text = handler->getTitle();
                if (kind.endsWith ("ItemComponent") && handler->getCurrentState().isCheckable())
                    toggle = handler->getCurrentState().isChecked() ? "1" : "0";
                // A list row's selection is its toggle.
                if (kind.endsWith ("RowComponent") && handler->getCurrentState().isSelectable())
                    toggle = handler->getCurrentState().isSelected() ? "1" : "0";
            }
        }

        out << depth << '\t' << clean (className (c)) << '\t' << clean (c.getName()) << '\t' << clean (c.getComponentID())
            << '\t' << area.getX() << ' ' << area.getY() << ' ' << area.getWidth() << ' ' << area.getHeight()
            << '\t' << (c.isVisible() ? 1 : 0) << '\t' << (c.isShowing() ? 1 : 0) << '\t' << toggle
            << '\t' << clean (text) << '\t' << c.getAlpha() << '\t' << (c.hasKeyboardFocus (false) ? 1 : 0) << '\n';

        for (auto* child : c.getChildren())
            describe (out, top, *child, depth + 1);
    }

    juce::String describeDesktop()
    {
        juce::String out;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* top = desktop.getComponent (i))
            {
                // One header per top-level component: its X window, its look and
                // feel and the desktop default.
                auto* peer = top->getPeer();
                out << "#\t" << (juce::int64) (juce::pointer_sized_uint) (peer != nullptr ? peer->getNativeHandle() : nullptr)
                    << '\t' << lookAndFeelName (top->getLookAndFeel())
                    << '\t' << lookAndFeelName (juce::LookAndFeel::getDefaultLookAndFeel())
                    << '\t' << top->getDesktopScaleFactor() << '\n';
                describe (out, *top, *top, 0);
            }
        return out;
    }
}

/** Writes, for every top-level component of the module, a header line (#,
    X window, look and feel, default look and feel, desktop scale) and one line
    per component (depth, class, name, ID, bounds relative to its top-level component, visible,
    showing, toggle state (a list row: selected) or -1, text, alpha, keyboard focus; tab-separated) into
    `reply` and returns the length it needs, like snprintf. */
extern "C" __attribute__ ((visibility ("default"))) int kivq5r_editor_probe (char* reply, int capacity)
{
    juce::String text;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return -1;

    if (mm->isThisTheMessageThread())
        text = describeDesktop();
    else
        mm->callFunctionOnMessageThread ([] (void* result) -> void*
                                         { *static_cast<juce::String*> (result) = describeDesktop(); return nullptr; },
                                         &text);

    const auto bytes = (int) text.getNumBytesAsUTF8();
    if (reply != nullptr && capacity > 0)
    {
        const auto n = juce::jmin (bytes, capacity - 1);
        std::memcpy (reply, text.toRawUTF8(), (size_t) n);
        reply[n] = 0;
    }
    return bytes;
}

namespace
{
    struct FocusWatch : juce::FocusChangeListener
    {
        void (*onFocus) (void*) = nullptr;
        void* context = nullptr;

        void globalFocusChanged (juce::Component*) override
        {
            if (onFocus != nullptr)
                onFocus (context);
        }
    };

    FocusWatch& focusWatch()
    {
        static FocusWatch watch;
        return watch;
    }
}

/** Calls `onFocus (context)` each time the module's keyboard focus has moved
    (when JUCE tells its focus listeners, on the message thread), until called
    again with nullptr: the harness acts there before the module reads any
    further input. Message thread. */
extern "C" __attribute__ ((visibility ("default"))) void kivq5r_editor_watch_focus (void (*onFocus) (void*), void* context)
{
    auto& watch = focusWatch();
    juce::Desktop::getInstance().removeFocusChangeListener (&watch);
    watch.onFocus = onFocus;
    watch.context = context;
    if (onFocus != nullptr)
        juce::Desktop::getInstance().addFocusChangeListener (&watch);
}

/** How many of the module's editor timers run now: none while every editor
    is hidden or closed. -1 without a message thread. */
extern "C" __attribute__ ((visibility ("default"))) int kivq5r_editor_timers_running()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return -1;

    int running = -1;
    if (mm->isThisTheMessageThread())
        running = KivTimerWhileShowing::running();
    else
        mm->callFunctionOnMessageThread ([] (void* result) -> void*
                                         { *static_cast<int*> (result) = KivTimerWhileShowing::running(); return nullptr; },
                                         &running);
    return running;
}

/** What of the module's editors is still there: 0, the timers at the shared
    ticks (every editor timer, shown or not); 1, components on the desktop
    (top-level windows); 2, window peers. -1 without a message thread. */
extern "C" __attribute__ ((visibility ("default"))) int kivq5r_editor_count (int what)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return -1;

    struct Query { int what, result; } asked { what, -1 };
    const auto count = [] (void* q) -> void*
    {
        auto& query = *static_cast<Query*> (q);
        query.result = query.what == 0   ? KivSharedTicks::inUse()
                       : query.what == 1 ? juce::Desktop::getInstance().getNumComponents()
                                         : juce::ComponentPeer::getNumPeers();
        return nullptr;
    };
    if (mm->isThisTheMessageThread())
        count (&asked);
    else
        mm->callFunctionOnMessageThread (count, &asked);
    return asked.result;
}
