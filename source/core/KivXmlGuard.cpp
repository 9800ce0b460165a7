/*
 * Decides whether a text can be handed to JUCE's XML reader without harming it, by walking the
 * text through the same steps that reader takes while building nothing. readsSafely makes a fresh
 * ReaderWalk, whose isSafe passes the header and refuses a document type. readNextElement then
 * walks a tag and its attributes, and at '>' readChildElements walks the content, calling back
 * into readNextElement for child tags and into readTextBlock for text. All steps share one moving
 * text position and the outOfData, harmed and depth fields, and once harmed is set every loop
 * ends.
 */
#include "KivXmlGuard.h"

namespace
{
    using Text = juce::String::CharPointerType;

    // JUCE's own table for names of elements and attributes.
    bool isIdentifierChar (juce::juce_wchar c) noexcept
    {
        static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

        // A code below 5 × 32 = 160 is looked up as one bit: c >> 5 picks the word and c & 31 the
        // bit within it, so code 70 reads bit 6 of word 2.
        if ((int) c < (int) juce::numElementsInArray (legalChars) * 32)
            return (legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0;

        // Codes from 160 up are judged by character class instead, with four punctuation marks
        // added.
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    // Returns the first position that is not a name character; a result equal to the start means
    // no name was there, which the callers test.
    Text findEndOfToken (Text p) noexcept
    {
        while (isIdentifierChar (*p))
            ++p;
        return p;
    }

    /* Walks text exactly as JUCE 7.0.5's XmlDocument reads it (the same steps in
       the same order, on the same characters), building nothing, and stops where
       that reader would come to harm: nesting deeper than the limit (it recurses
       per level and runs off the stack), a document type (its entities expand
       recursively), a step past the end of the text, or a loop that never ends.
       Only the limit bounds this walk's own recursion, so it is safe on a small
       stack whatever the text. Where the reader merely fails (a missing name, an
       unmatched quote) the walk goes on as the reader does: a document the reader
       rejects at the end may still have nested on the way. */
    class ReaderWalk
    {
    public:
        explicit ReaderWalk (int limit) : maxDepth (limit) {}

        bool isSafe (Text text)
        {
            input = text;
            // Empty text gives the reader nothing to step through, so it counts as safe.
            if (text.isEmpty())
                return true;

            // parseHeader
            skipNextWhiteSpace();
            // A header is skipped up to its "?>" and the whitespace after it, as the reader skips
            // it before looking for a document type.
            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
            {
                const auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));
                if (headerEnd.isEmpty())
                    return true; // no document
                input = headerEnd + 2;
                skipNextWhiteSpace();
            }

            // parseDTD
            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
                return false;

            // Only harm makes the answer false: running out of text or a malformed tag ends the
            // walk as a plain reader failure would.
            readNextElement();
            return ! harmed;
        }

    private:
        const int maxDepth;
        Text input { nullptr };
        // Set once the terminating zero is met or a comment, instruction or entity is left
        // unclosed; loops stop on it.
        bool outOfData = false;
        // Set at the first danger; every loop checks it and ends, so the walk unwinds without
        // reading further.
        bool harmed = false;
        int depth = 0;

        juce::juce_wchar readNextChar() noexcept
        {
            const auto c = input.getAndAdvance();
            // On the terminator the position steps back onto it, so later reads keep seeing the
            // end instead of running past it.
            if (c == 0)
            {
                outOfData = true;
                --input;
            }
            return c;
        }

        // Skips whitespace, comments and processing instructions in any mix: for "  <!-- a --><x"
        // the close is found 3 characters after "<!--", so the position lands on "<x". An unclosed
        // one sets outOfData.
        void skipNextWhiteSpace()
        {
            for (;;)
            {
                input.incrementToEndOfWhitespace();

                if (input.isEmpty())
                {
                    outOfData = true;
                    break;
                }

                if (*input == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        const auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));
                        if (closeComment < 0)
                        {
                            outOfData = true;
                            break;
                        }
                        input += closeComment + 3;
                        continue;
                    }

                    if (input[1] == '?')
                    {
                        input += 2;
                        const auto closeBracket = input.indexOf (juce::CharPointer_ASCII ("?>"));
                        if (closeBracket < 0)
                        {
                            outOfData = true;
                            break;
                        }
                        input += closeBracket + 2;
                        continue;
                    }
                }

                break;
            }
        }

        // The entity's text, as the reader's text block gets it: only a name
        // that is none of the five standard ones can start with '<' and hold
        // elements (with no document type it expands to itself).
        juce::String readEntity()
        {
            // Called with the position on '&', which is stepped over first.
            ++input;

            const auto skipIfNamed = [this] (const char* name, int length)
            {
                if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) != 0)
                    return false;
                input += length;
                return true;
            };

            // The five standard names are matched ignoring case and consumed; they yield no text
            // that could hold elements.
            if (skipIfNamed ("amp;", 4) || skipIfNamed ("quot;", 5) || skipIfNamed ("apos;", 5)
                || skipIfNamed ("lt;", 3) || skipIfNamed ("gt;", 3))
                return {};

            if (*input == '#')
            {
                ++input;

                // Up to 8 hex digits are read; the loop stops on ';', a non-digit or a ninth
                // digit, and the reader steps over that character, so "&#x12" at the very end
                // would step past the text.
                if (*input == 'x' || *input == 'X')
                {
                    ++input;
                    int numChars = 0;
                    while (input[0] != ';')
                    {
                        if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                            break;
                        ++input;
                    }

                    // The reader steps over whatever ended the digits, the terminator too.
                    if (*input == 0)
                        harmed = true;
                    else
                        ++input;
                }
                else if (input[0] >= '0' && input[0] <= '9')
                {
                    // Up to 12 characters of any kind are passed until ';'; at the terminator it
                    // returns without stepping, otherwise it steps over the ';' or the thirteenth
                    // character.
                    int numChars = 0;
                    for (;;)
                    {
                        const auto firstChar = input[0];
                        if (firstChar == 0)
                            return {};
                        if (firstChar == ';' || ++numChars > 12)
                            break;
                        ++input;
                    }
                    ++input;
                }
                return {};
            }

            const auto entityNameStart = input;
            // Any other name runs to the next ';': for "&<a/>;" the semicolon is 4 characters on,
            // "<a/>" is returned and the position moves past the ';'.
            const auto closingSemiColon = input.indexOf ((juce::juce_wchar) ';');
            if (closingSemiColon < 0)
            {
                outOfData = true;
                return {};
            }

            input += closingSemiColon + 1;
            return juce::String (entityNameStart, (size_t) closingSemiColon);
        }

        // Called on the opening quote, single or double; entities inside the value are walked as
        // in text, so an unsafe one is caught here too.
        void readQuotedString()
        {
            const auto quote = readNextChar();

            while (! outOfData && ! harmed)
            {
                const auto c = readNextChar();
                if (c == quote)
                    break;

                // The character just read is put back so the entity or the run of plain characters
                // below starts on it.
                --input;

                if (c == '&')
                {
                    readEntity();
                }
                else
                {
                    for (;;)
                    {
                        const auto character = *input;
                        if (character == quote)
                        {
                            ++input;
                            return;
                        }
                        if (character == '&')
                            break;
                        if (character == 0)
                        {
                            outOfData = true;
                            break;
                        }
                        ++input;
                    }
                }
            }
        }

        // True where the reader returns an element.
        bool readNextElement()
        {
            // Returns false, as the reader does, when no '<' or no name follows; leading comments
            // and whitespace are passed first.
            skipNextWhiteSpace();

            if (outOfData || *input != '<')
                return false;

            ++input;
            auto endOfToken = findEndOfToken (input);

            // Whitespace between '<' and the name is allowed, so "< a>" still gives a name; a
            // second miss means no element.
            if (endOfToken == input)
            {
                skipNextWhiteSpace();
                endOfToken = findEndOfToken (input);

                if (endOfToken == input)
                    return false;
            }

            input = endOfToken;

            // Attributes follow until "/>" closes the element, '>' opens its content, or anything
            // else ends the walk of this tag.
            for (;;)
            {
                skipNextWhiteSpace();
                const auto c = *input;

                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    break;
                }

                if (c == '>')
                {
                    ++input;
                    readChildElements();
                    break;
                }

                if (isIdentifierChar (c))
                {
                    input = findEndOfToken (input);
                    skipNextWhiteSpace();

                    // A name not followed by '=' ends the tag here, still counted as an element.
                    if (readNextChar() != '=')
                        return true;

                    skipNextWhiteSpace();
                    const auto nextChar = *input;

                    if (nextChar == '"' || nextChar == '\'')
                    {
                        readQuotedString();
                        if (harmed)
                            return true;
                        continue;
                    }
                }

                break;
            }

            return true;
        }

        void readChildElements()
        {
            // Depth rises before any content is read: with a limit of 2, "<a><b><c>" opens levels
            // 1, 2 and 3, and the third is harmed; self-closing tags open no level.
            if (++depth > maxDepth)
            {
                harmed = true;
                return;
            }

            while (! harmed)
            {
                // The position before whitespace is kept because a text block starts there,
                // whitespace included.
                const auto preWhitespaceInput = input;
                skipNextWhiteSpace();

                if (outOfData)
                    break;

                if (*input == '<')
                {
                    const auto c1 = input[1];

                    // Any closing tag, whatever its name, is skipped to its '>' and ends this
                    // level.
                    if (c1 == '/')
                    {
                        const auto closeTag = input.indexOf ((juce::juce_wchar) '>');
                        if (closeTag >= 0)
                            input += closeTag + 1;
                        break;
                    }

                    // CDATA is passed unread up to "]]>"; nothing inside it can nest.
                    if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                    {
                        input += 9;
                        for (;;)
                        {
                            const auto c0 = *input;
                            if (c0 == 0)
                            {
                                outOfData = true;
                                break;
                            }
                            if (c0 == ']' && input[1] == ']' && input[2] == '>')
                            {
                                input += 3;
                                break;
                            }
                            ++input;
                        }
                    }
                    else if (! readNextElement())
                    {
                        break;
                    }
                }
                else if (! readTextBlock (preWhitespaceInput))
                {
                    break;
                }
            }

            --depth;
        }

        // False where the reader leaves its child loop.
        bool readTextBlock (Text from)
        {
            // Starts again from before the whitespace and reads up to the next '<' that does not
            // open a comment.
            input = from;

            for (;;)
            {
                const auto c = *input;

                if (c == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        const auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));
                        if (closeComment < 0)
                        {
                            outOfData = true;
                            return false;
                        }
                        input += closeComment + 3;
                        continue;
                    }

                    break;
                }

                if (c == 0)
                {
                    outOfData = true;
                    return false;
                }

                if (c == '&')
                {
                    const auto entity = readEntity();
                    if (harmed)
                        return false;

                    // The reader parses such an entity as elements, one level down from here.
                    if (entity.startsWithChar ('<') && entity[1] != 0)
                    {
                        // Position and outOfData are saved and restored around the walk of the
                        // entity's own text, because that text ends apart from the document's;
                        // depth is not reset, so nesting inside entities adds to the count.
                        const auto oldInput = input;
                        const auto oldOutOfData = outOfData;
                        input = entity.getCharPointer();
                        outOfData = false;

                        // Elements are read until one is not found; running off the entity's end
                        // only stops this loop.
                        while (! harmed && readNextElement()) {}

                        input = oldInput;
                        outOfData = oldOutOfData;
                        if (harmed)
                            return false;
                    }
                }
                else
                {
                    for (;; ++input)
                    {
                        auto nextChar = *input;

                        if (nextChar == '\r')
                        {
                            nextChar = '\n';
                            if (input[1] == '\n')
                                continue;
                        }

                        if (nextChar == '<' || nextChar == '&')
                            break;

                        if (nextChar == 0)
                        {
                            outOfData = true;
                            return false;
                        }
                    }
                }
            }

            // Stopped where it began (a processing instruction after text):
            // the reader would come back to this place for ever.
            if (input == from)
            {
                harmed = true;
                return false;
            }
            return true;
        }
    };
}

bool KivXmlGuard::readsSafely (const juce::String& text, int maxDepth)
{
    // A fresh walker for each call, so no position, flag or depth carries over between texts.
    return ReaderWalk (maxDepth).isSafe (text.getCharPointer());
}
