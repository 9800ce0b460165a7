#include "engine/KivMicrotuning.h"

#include <gtest/gtest.h>

namespace
{
    float entry (const KivMicrotuning& t, int note) { return t.noteTable[(size_t) note]; }

    bool isEqualTempered (const KivMicrotuning& t)
    {
        for (int n = 0; n < KivMicrotuning::numNotes; ++n)
            if (entry (t, n) != (float) n)
                return false;
        return true;
    }
}

TEST (KivMicrotuning, StartsEqualTemperedAndResets)
{
    KivMicrotuning t;
    EXPECT_TRUE (isEqualTempered (t));
    EXPECT_EQ (entry (t, 69), 69.0f);
    EXPECT_TRUE (t.tuningName.get().isEmpty());
    EXPECT_FALSE (t.tuningLock.load());

    t.importScalaFile ("[Tuning]\nnote 60=6050\n", "a.tun");
    t.reset();
    EXPECT_TRUE (isEqualTempered (t));
    EXPECT_TRUE (t.tuningName.get().isEmpty());
}

TEST (KivMicrotuning, ExactSectionWinsWhereverItStands)
{
    for (auto text : { "[Tuning]\nnote 60=6010\n[Exact Tuning]\nnote 60=6020\n",
                       "[exact tuning]\nnote 60=6020\n[TUNING]\nnote 60=6010\n" })
    {
        KivMicrotuning t;
        t.importScalaFile (text, "both.tun");
        EXPECT_FLOAT_EQ (entry (t, 60), 60.2f) << text;
        EXPECT_EQ (t.tuningName.get(), "both.tun");
    }
}

TEST (KivMicrotuning, LineRules)
{
    KivMicrotuning t;
    t.tuningLock = true;
    t.importScalaFile ("; a comment [not a heading\r\n"
                       "[Tuning]\r\n"
                       "BaseFreq=8.1757989156\r\n"
                       "note 0=50\r\n"
                       "  note 60 = 6050  \r\n"
                       "note 61=\r\n"
                       "note 62 6210\r\n"
                       "; note 63=6350\r\n"
                       "Note 64=6450\r\n"
                       "NOTE 65=6550\r\n"
                       "note 66=-10\r\n"
                       "note 128=100\r\n"
                       "note -1=100\r\n"
                       "note 67=inf\r\n"
                       "note 68=6810\r\n"
                       "note 68=6820\r\n"
                       "note 69=abc\r\n"
                       "note +70=7050\r\n"
                       "note 71=7150=9999\r\n"
                       "\r\n"
                       "[Other]\r\n"
                       "note 72=7250\r\n",
                       "lines.tun");

    EXPECT_FALSE (t.tuningLock.load());

    const std::pair<int, float> expected[] = {
        { 0, 0.5f },    // cents above note 0
        { 60, 60.5f },  // blanks around "=" and CRLF
        { 61, 0.0f },   // nothing after "=" reads as 0
        { 62, 62.0f },  // no "=": skipped
        { 63, 63.0f },  // comment
        { 64, 64.0f },  // capital N
        { 65, 65.0f },  // capitals
        { 66, 66.0f },  // negative cents
        { 67, 67.0f },  // not a finite number
        { 68, 68.2f },  // later line wins
        { 69, 0.0f },   // no number reads as 0
        { 70, 70.5f },  // explicit sign
        { 71, 71.5f },  // pieces after the second are ignored
        { 72, 72.0f },  // next section is not read
        { 127, 127.0f },
    };

    for (auto [note, value] : expected)
        EXPECT_FLOAT_EQ (entry (t, note), value) << "note " << note;
}

TEST (KivMicrotuning, InvalidUtf8IsReadAsItsAsciiPart)
{
    // A stray continuation byte after the heading used to make the reader run
    // past the end of the text.
    const char bytes[] = "[Tuning]\x8a\nnote 60=6050 ; caf\xe9\n";
    KivMicrotuning t;
    t.importScalaFile (juce::String::fromUTF8 (bytes), "latin.tun");
    EXPECT_FLOAT_EQ (entry (t, 60), 60.5f);
}

TEST (KivMicrotuning, TextWithoutSectionResetsTable)
{
    KivMicrotuning t;
    t.importScalaFile ("[Tuning]\nnote 60=6050\n", "first.tun");
    ASSERT_FLOAT_EQ (entry (t, 60), 60.5f);

    // Equal temperament is no tuning of the file's: the table is not named after it.
    EXPECT_EQ (t.importScalaFile ("note 60=6050\n[Scale Begin]\n", "plain.tun"), 0);
    EXPECT_TRUE (isEqualTempered (t));
    EXPECT_TRUE (t.tuningName.get().isEmpty());

    t.importScalaFile ({}, {});
    EXPECT_TRUE (isEqualTempered (t));
}
