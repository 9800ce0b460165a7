/*
 * Shows a question or notice over its parent and reports which answer was pressed. The constructor
 * makes one button per answer, in answer order. resized() centres the box and lays the buttons
 * along its bottom edge, and paint() draws the dimmed cover, the box, the warning sign when set,
 * and the message. A press goes through buttonClicked(), which turns the pressed button into its
 * answer index, calls onResult, and then takes the dialog off its parent only if the handler has
 * not deleted it.
 */
#include "ui/browser/KivDialogComponent.h"

#include "ui/kit/KivLookAndFeelBase.h"

KivDialogComponent::KivDialogComponent (juce::Component& parent, const juce::String& text,
                                        const juce::StringArray& answers, int width, int height, float fontHeight)
    : parentComponent (parent),
      message (text),
      boxWidth (width),
      boxHeight (height),
      dialogFontHeight (fontHeight),
      buttonHeight ((int) (2.4f * fontHeight))
{
    for (auto& answer : answers)
    {
        // The OwnedArray owns each button, and its index in the array is the answer index that
        // onResult receives.
        auto* button = buttons.add (new KivButton (answer, true));
        button->setFontHeight (fontHeight);
        button->addListener (this);
        addAndMakeVisible (button);
    }
}

KivDialogComponent::~KivDialogComponent()
{
    // The handler is dropped first so that nothing can report an answer while the dialog is being
    // taken apart; the buttons are then deleted from last to first.
    onResult = nullptr;
    for (int i = buttons.size(); --i >= 0;)
        buttons.remove (i);
}

void KivDialogComponent::resized()
{
    // The box keeps its fixed size and is centred in the component; when the component is smaller
    // than the box, x and y go negative.
    boxBounds = { (getWidth() - boxWidth) / 2, (getHeight() - boxHeight) / 2, boxWidth, boxHeight };

    const int n = buttons.size();
    if (n == 0)
        return;

    // Each answer gets an equal, truncated share of the box width, and each button is one pixel
    // narrower as a gap: 600 px with 2 answers gives 300 px cells with 299 px buttons, and 600 px
    // with 7 answers gives 85 px cells, leaving 5 px unused at the right.
    const int cell = (int) ((float) boxWidth / (float) n);
    for (int i = 0; i < n; ++i)
        buttons[i]->setBounds (boxBounds.getX() + i * cell, boxBounds.getBottom() - buttonHeight, cell - 1, buttonHeight);
}

void KivDialogComponent::paint (juce::Graphics& g)
{
    // A translucent black fill over the whole component dims whatever lies beneath it.
    g.fillAll (juce::Colour (0x66000000));
    g.setColour (juce::Colour (0xff121212));
    g.fillRoundedRectangle (boxBounds.toFloat(), 1.0f);

    // The message keeps 40 px clear on every side of the box; a box narrower or shorter than 80 px
    // gets an empty text area rather than a negative one.
    juce::Rectangle<int> textArea (boxBounds.getX() + 40, boxBounds.getY() + 40,
                                   juce::jmax (boxBounds.getWidth() - 80, 0), juce::jmax (boxBounds.getHeight() - 80, 0));

    if (warning)
    {
        // A rounded triangle with "!" cut out, in the colours of the editor's other warnings.
        const auto side = 2.6f * dialogFontHeight;
        // The sign is one side wide and 0.9 sides tall: a font height of 18.7 gives a sign about
        // 48.6 by 43.8.
        const juce::Rectangle<float> sign ((float) textArea.getX(), (float) textArea.getY(), side, side * 0.9f);
        juce::Path icon;
        icon.addTriangle (sign.getCentreX(), sign.getY(), sign.getRight(), sign.getBottom(), sign.getX(), sign.getBottom());
        icon = icon.createPathWithRoundedCorners (0.1f * side);
        juce::GlyphArrangement mark;
        mark.addFittedText (KivLookAndFeelBase::getFont (0.6f * side, juce::Font::bold, KivLookAndFeelBase::KivDefaultFontName), "!",
                            sign.getX(), sign.getY() + 0.25f * side, sign.getWidth(), 0.6f * side, juce::Justification::centred, 1);
        // The glyph outline is added to the triangle's path, and with even-odd filling the "!"
        // where it overlaps the triangle is left unfilled, so it shows as a hole.
        mark.createPath (icon);
        icon.setUsingNonZeroWinding (false);
        g.setColour (juce::Colour (0xffc03a1a));
        g.fillPath (icon);
        // The message starts to the right of the sign, 20 px past it.
        textArea.removeFromLeft ((int) side + 20);
    }

    g.setColour (juce::Colour (0xffaaaaaa));
    g.setFont (KivLookAndFeelBase::getFont (dialogFontHeight, juce::Font::plain, KivLookAndFeelBase::KivDefaultFontName));
    // The message is fitted into at most 4 lines.
    g.drawFittedText (message, textArea, warning ? juce::Justification::topLeft : juce::Justification::centredTop, 4);
}

void KivDialogComponent::buttonClicked (juce::Button* button)
{
    // The momentary buttons also report their release, with the toggle off.
    if (! button->getToggleState())
        return;

    // -1 is reported if the button is not one of this dialog's.
    int result = -1;
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i] == button)
            result = i;

    // The answer's handler may replace (delete) this dialog.
    juce::Component::SafePointer<juce::Component> self (this);
    // The parent is read into a local now because the handler may delete this object, after which
    // no member can be read.
    auto& parent = parentComponent;
    // The handler is copied so that it keeps running even if it destroys this dialog, whose
    // destructor clears onResult.
    if (auto handler = onResult)
        handler (result);
    // The SafePointer is null once the handler has deleted the dialog; only a dialog that still
    // exists takes itself off its parent.
    if (self != nullptr)
        parent.removeChildComponent (self.getComponent());
}
