// The check in front of JUCE's XML reader reads text with that reader's own
// rules: nesting hidden from a tag scan of another kind (a stray quote or a
// comment inside a start tag, an overlong '<') is counted, and what the reader
// parses at the limit still parses on a host's small stack.

#include "../../source/core/KivXmlGuard.h"
#include "../../source/core/PresetFileReader.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace
{
    constexpr int limit = PresetFileReader::maxDepth;

    struct Form
    {
        const char* what;
        std::string head, level, tail;
        int outer; // levels the head opens
    };

    // Each repeats `level` after `head`; every level opens one element in JUCE's reader.
    const Form forms[] = {
        { "plain", "<kiv>", "<a>", "", 1 },
        { "stray double quote", "<kiv><programs><program Volume=\"0.9\" \"", "<a>", "", 2 },
        { "stray single quote", "<kiv><programs><program '", "<a x='1'>", "", 2 },
        { "comment inside a start tag", "<kiv>", "<a <!--\"-->>", "", 1 },
        { "gap and comment before the name", "<kiv>", "< <!--'-->a>", "", 1 },
        { "overlong '<'", "<kiv>", "\xc0\xbc" "a>", "", 1 },
        { "elements in an entity", "<kiv>&", "<a>", ";</kiv>", 1 },
        { "quote skipped by a character reference", "<kiv><b x=\"&#x\" y=\"", "<a>", "", 1 },
    };

    std::string nested (const Form& form, int levels)
    {
        std::string text = form.head;
        for (int i = 0; i < levels; ++i)
            text += form.level;
        return text + form.tail;
    }

    bool isSafe (const std::string& text)
    {
        return PresetFileReader::isSafeDocumentText (text.data(), text.size());
    }

    // Runs `work` on a thread with a host worker's small stack.
    template <typename Work>
    void onSmallStack (Work&& work)
    {
        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        pthread_attr_setstacksize (&attributes, 256 * 1024);
        pthread_t thread;
        auto run = [] (void* w) -> void* { (*static_cast<Work*> (w))(); return nullptr; };
        ASSERT_EQ (pthread_create (&thread, &attributes, run, &work), 0);
        pthread_join (thread, nullptr);
        pthread_attr_destroy (&attributes);
    }
}

TEST (XmlGuard, NestingIsCountedAsJuceReadsIt)
{
    for (const auto& form : forms)
    {
        EXPECT_FALSE (isSafe (nested (form, limit + 1))) << form.what;
        EXPECT_FALSE (isSafe (nested (form, 300000))) << form.what;
        EXPECT_TRUE (isSafe (nested (form, limit - form.outer))) << form.what;
    }

    // What passes is parsed at the limit, on a small stack.
    std::string deepest = "<kiv>";
    for (int i = 1; i < limit; ++i)
        deepest += "<a <!-- c -->>";
    for (int i = 1; i < limit; ++i)
        deepest += "</a>";
    deepest += "</kiv>";
    ASSERT_TRUE (isSafe (deepest));
    int depth = 0;
    onSmallStack ([&]
    {
        auto document = juce::parseXML (juce::String::fromUTF8 (deepest.data(), (int) deepest.size()));
        for (auto* e = document.get(); e != nullptr; e = e->getFirstChildElement())
            ++depth;
    });
    EXPECT_EQ (depth, limit);
}

TEST (XmlGuard, RefusesWhereTheReaderWouldLeaveTheTextOrNeverEnd)
{
    struct Case { const char* what; std::string text; bool safe; };
    const Case cases[] = {
        { "character reference at the very end", "<kiv>&#x", false },
        { "character reference at the end of a value", "<kiv a=\"&#x", false },
        { "character reference inside a value", "<kiv a=\"&#x41;\"/>", true },
        { "unknown entity without its end", "<kiv a=\"&amp\"/>", true },
        { "processing instruction after text", "<kiv>x<?p?>y</kiv>", false },
        { "processing instruction before an element", "<kiv>x<?p?><a/></kiv>", true },
        { "document type", "<?xml version=\"1.0\"?>\n<!DOCTYPE kiv [<!ENTITY a \"&a;\">]><kiv/>", false },
        { "comment and declaration", "<?xml version=\"1.0\"?>\r\n<!-- x --><kiv a=\"1\"><programs/></kiv>", true },
        { "unclosed tags", "<kiv><a><b x='1'", true },
        { "close tags without their end", "<kiv><a></a</a</a", true },
    };
    // The walk alone (the guard refuses every processing instruction after the declaration anyway).
    for (const auto& c : cases)
        EXPECT_EQ (KivXmlGuard::readsSafely (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()), limit), c.safe) << c.what;
}
