#pragma once

// A temporary preset folder for the browser's tests, with helpers to write
// preset documents into it and to wait for the message loop.

#include "core/PresetFileReader.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace PresetTreeHelpers
{
    /** A preset document with these root attributes, in the text form the
        plug-in writes (so a file written back unchanged stays byte for byte). */
    inline juce::String document (const juce::String& rootAttributes = {})
    {
        const auto text = "<kiv curprogram=\"0\" version=\"9\" " + rootAttributes
                          + "><programs><program programname=\"x\"/></programs></kiv>";
        auto parsed = juce::parseXML (text);
        return parsed != nullptr ? parsed->toString() : text;
    }

    /** Waits on the message loop for `condition`, with a generous bound. */
    template <typename Condition>
    bool waitFor (Condition condition)
    {
        for (int i = 0; i < 6000 && ! condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return condition();
    }

    struct PresetTree
    {
        const juce::File root { juce::File::createTempFile ("kiv-presets") };

        PresetTree() { root.createDirectory(); }
        ~PresetTree() { root.deleteRecursively(); }

        juce::File add (const juce::String& relativePath, const juce::String& text)
        {
            auto file = root.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            file.replaceWithText (text, false, false, nullptr);
            return file;
        }

        juce::File favourites() const { return root.getChildFile ("favorite.txt"); }
        juce::String rootPath() const { return root.getFullPathName() + "/"; }

        /** The fixture of these tests: several banks, nested folders, file
            metadata, a damaged, a huge and a hostile file, a fifo, a link loop and a link to "/". */
        void addFixture()
        {
            add ("Loose.kivq5r", document());
            add ("Factory/Pad 10.kivq5r", document ("author=\"Ann\" tags=\"warm pad\""));
            add ("Factory/Pad 2.kivq5r", document ("description=\"soft\""));
            add ("Factory/Leads/Lead.kivq5r", document());
            add ("Factory/Leads/Deep/Sub.kivq5r", document());
            add ("Factory/Leads/Broken.kivq5r", "<kiv author=\"never\" <<< not xml");
            add ("Factory/Leads/Huge.kivq5r", document ("soundbank=\"Huge\" description=\"" + juce::String::repeatedString ("x", (int) PresetFileReader::maxBytes) + "\""));
            add ("Factory/Leads/Nested.kivq5r", "<kiv soundbank=\"Deep\">" + juce::String::repeatedString ("<a>", 100000) + "</kiv>");
            add ("User.Bank/Keys/keys 1.kivq5r", document ("soundbank=\"Mine\" tags=\"bright  keys\""));
            add ("x/Bass/b.kivq5r", document ("tags=\"\""));
            add ("Factory/Leads/UPPER.KIVQ5R", document());
            add (".hidden/Drums/H.kivq5r", document ("tags=\"k\""));
            EXPECT_EQ (symlink ("..", root.getChildFile ("Factory/Leads/loop").getFullPathName().toRawUTF8()), 0);
            EXPECT_EQ (symlink ("/", root.getChildFile ("User.Bank/toRoot").getFullPathName().toRawUTF8()), 0);
            EXPECT_EQ (mkfifo (root.getChildFile ("Factory/Pipe.kivq5r").getFullPathName().toRawUTF8(), 0600), 0);
        }
    };

}

using PresetTreeHelpers::document;
using PresetTreeHelpers::waitFor;
using PresetTreeHelpers::PresetTree;
