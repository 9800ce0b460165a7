// The calibration records shared between threads, and the voice calibration
// dialog built in-process over a processor's records: knobs to record fields,
// RANDOM from a seed, OK, the VT cycle and the FX PANEL interlock.

#include "SynthEngineInternals.h"
#include "ScopedHome.h"
#include "processor/KivCore.h"
#include "engine/SynthEngine.h"
#include "engine/VoiceTuningSet.h"
#include "ui/editor/KivComponent.h"
#include "ui/editor/KivScalableComponent.h"
#include "ui/editor/ServiceControlDialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <stdexcept>
#include <tuple>
#include <thread>

namespace
{
    VoiceTuning::Values allFields (float x)
    {
        VoiceTuning::Values v;
        // Walks the record as sizeof (Values) / sizeof (float) consecutive floats starting at
        // cutoff, so every field, raw and derived alike, gets x; a write of allFields (k) is what
        // a torn copy would be measured against.
        float* f = &v.cutoff;
        for (size_t i = 0; i < sizeof (v) / sizeof (float); ++i)
            f[i] = x;
        return v;
    }

    /** One of the writes below: every field the same (or the untouched record). */
    bool fieldsAgree (const VoiceTuning::Values& v)
    {
        // A default-constructed Values is the untouched record, which a reader may copy before the
        // writer's first store lands; memcmp compares bits, so it must match exactly.
        const VoiceTuning::Values centre;
        if (std::memcmp (&v, &centre, sizeof v) == 0)
            return true;
        const float* f = &v.cutoff;
        // Starts at the second float and compares each one's bits with the first: a copy mixing
        // two writes k and k + 1 has fields that disagree and counts as torn.
        for (size_t i = 1; i < sizeof (v) / sizeof (float); ++i)
            if (std::memcmp (&f[i], &f[0], sizeof (float)) != 0)
                return false;
        return true;
    }

    juce::Component* findChildWithId (juce::Component& parent, const juce::String& id)
    {
        // Depth-first search that checks the parent itself first, then each child in order,
        // returning the first match or nullptr when no component in the tree has the ID.
        if (parent.getComponentID() == id)
            return &parent;
        for (auto* c : parent.getChildren())
            if (auto* found = findChildWithId (*c, id))
                return found;
        return nullptr;
    }

    template <typename T>
    T& child (juce::Component& parent, const juce::String& id)
    {
        // dynamic_cast also rejects a component whose ID matches but whose type is wrong, and the
        // throw turns either miss into a test failure naming the ID.
        auto* c = dynamic_cast<T*> (findChildWithId (parent, id));
        if (c == nullptr)
            throw std::runtime_error ("no component " + id.toStdString());
        return *c;
    }

    /** A momentary button pressed and released as the mouse does it. */
    void pressButton (juce::Button& b)
    {
        // Both calls notify, so listeners see the press and then the release; OK acts at the
        // press, and RANDOM must act on this pair but not on a bare release.
        b.setToggleState (true, juce::sendNotification);
        b.setToggleState (false, juce::sendNotification);
    }

    struct DialogFixture
    {
        DialogFixture()
        {
            // The home is set up before the core is made, so the core starts with the factory bank
            // kept out.
            home.keepFactoryBankOut();
            core = std::make_unique<KivCore>();
            dialog = std::make_unique<ServiceControlDialog> (parent, *core);
            // 1610 by 857 is the size the layout test measures rows and knobs against.
            parent.setSize (1610, 1068);
            dialog->setBounds (0, 41, 1610, 857);
            parent.addAndMakeVisible (*dialog);
        }

        ~DialogFixture()
        {
            // Drops the dialog, which was built over the core, before the core, and both before
            // the parent and home members are destroyed.
            dialog.reset();
            core.reset();
        }

        VoiceTuningSet& set() { return core->getEngine().getVoiceTunings(); }
        // Records are 0-based while dialog rows are 1-based, so row r reads record (r - 1).
        VoiceTuning::Values record (int i) { return set().records[(size_t) i]->load(); }
        KivKnobComponent& knob (int row, const char* name)
        {
            // Knob IDs take the form "calibration<row>.<name>", for example "calibration3.cutoff".
            return child<KivKnobComponent> (*dialog, "calibration" + juce::String (row) + "." + name);
        }

        ScopedHome home;
        std::unique_ptr<KivCore> core;
        juce::Component parent;
        std::unique_ptr<ServiceControlDialog> dialog;
    };
}

// A writer hammers one record while a reader copies it as a voice does: every
// copy the reader takes is one whole write, and the last write arrives.
TEST (VoiceTuningRecord, CopiesTakenWhileAWriterHammersAreWhole)
{
    VoiceTuning record;
    std::atomic<long> copies { 0 };
    std::atomic<bool> done { false };
    std::atomic<int> lastWritten { 0 };

    // Bursts of writes race the reader's copies; after each burst the writer waits
    // for one more copy (which a pause in writing always lets through).
    std::thread writer ([&]
    {
        // k numbers the writes; even writes go through store and odd ones through update, so both
        // write paths race the reader.
        int k = 0;
        for (int burst = 0; burst < 500; ++burst)
        {
            const long before = copies.load();
            for (int i = 0; i < 50; ++i)
            {
                ++k;
                if (k % 2 == 0)
                    record.store (allFields ((float) k));
                else
                    record.update ([k] (VoiceTuning::Values& v) { v = allFields ((float) k); });
                lastWritten.store (k);
            }
            // Each burst ends only once the reader has taken a copy after it, so the 500 bursts
            // give at least 500 copies, as checked below.
            while (copies.load() == before)
                std::this_thread::yield();
        }
        done.store (true);
    });

    VoiceTuning::Values copy;
    // Starting from unread makes the first refresh copy whatever the record holds.
    std::uint32_t seen = VoiceTuning::unread;
    long torn = 0;
    float last = 0.0f;
    bool backwards = false;
    while (! done.load())
    {
        if (record.refresh (copy, seen))
        {
            copies.fetch_add (1);
            torn += fieldsAgree (copy) ? 0 : 1;
            // cutoff grows with k, so a copy older than the one before it would show up as a drop.
            backwards = backwards || copy.cutoff < last;
            last = copy.cutoff;
        }
    }
    writer.join();

    EXPECT_EQ (torn, 0) << "of " << copies.load() << " copies";
    EXPECT_GE (copies.load(), 500);
    EXPECT_FALSE (backwards);
    // After the join no writes remain, so this refresh brings in the last one; a second refresh
    // must then report nothing new.
    record.refresh (copy, seen);
    EXPECT_EQ (copy.cutoff, (float) lastWritten.load());
    EXPECT_TRUE (fieldsAgree (copy));
    EXPECT_FALSE (record.refresh (copy, seen)) << "an unchanged record is not copied again";
    EXPECT_EQ (record.load().pan, (float) lastWritten.load());
}

TEST (VoiceTuningRecord, NewRecordIsTheCentre)
{
    VoiceTuning record;
    // The copy is prefilled with 7 so that a refresh which did not overwrite it would fail the
    // centre check.
    VoiceTuning::Values copy = allFields (7.0f);
    std::uint32_t seen = VoiceTuning::unread;
    ASSERT_TRUE (record.refresh (copy, seen));
    const VoiceTuning::Values centre;
    EXPECT_EQ (std::memcmp (&copy, &centre, sizeof copy), 0);
    EXPECT_FALSE (record.flag.load());
}

TEST (CalibrationDialog, EachKnobWritesItsRecordFieldAndText)
{
    DialogFixture f;
    struct Case
    {
        const char* knob;
        // Pointers to members let one case name both the raw field the knob writes and the field
        // derived from it.
        float VoiceTuning::Values::*raw;
        float VoiceTuning::Values::*derived;
        float left, centre, right; // derived at knob 0, 0.5, 1
        const char *leftText, *centreText, *rightText;
    };
    using V = VoiceTuning::Values;
    const Case cases[] = {
        { "cutoff", &V::cutoff, &V::cutoffOffset, -0.5f, 0.0f, 0.5f, "-0.5000", "0.0000", "0.5000" },
        { "detune1", &V::detune1, &V::dco1Offset, -0.5f, 0.0f, 0.5f, "-0.5000", "0.0000", "0.5000" },
        { "detune2", &V::detune2, &V::dco2Offset, -0.5f, 0.0f, 0.5f, "-0.5000", "0.0000", "0.5000" },
        { "attack", &V::attack, &V::attackScale, 0.5f, 1.0f, 1.5f, "50.00 %", "100.00 %", "150.00 %" },
        { "decay", &V::decay, &V::decayScale, 0.5f, 1.0f, 1.5f, "50.00 %", "100.00 %", "150.00 %" },
        { "release", &V::release, &V::releaseScale, 0.5f, 1.0f, 1.5f, "50.00 %", "100.00 %", "150.00 %" },
        { "pan", &V::pan, &V::gainLeft, 4.0f / 3.0f, 1.0f, 0.0f, "-1.00", "0.00", "1.00" },
    };

    // Only rows 1 and 6, the first and last, are exercised.
    for (int row = 1; row <= 6; row += 5)
        for (size_t k = 0; k < std::size (cases); ++k)
        {
            const auto& c = cases[k];
            SCOPED_TRACE (juce::String (row) + " " + c.knob);
            auto& knob = f.knob (row, c.knob);
            // The case's index is cast to the knob kind, so the cases must stay in the order of
            // the Knob enumeration.
            const auto kind = (ServiceControlEntry::Knob) k;
            // The centre step comes last so that each case leaves its record back at the untouched
            // values.
            const std::tuple<double, float, const char*> steps[] = {
                { 0.0, c.left, c.leftText }, { 1.0, c.right, c.rightText }, { 0.5, c.centre, c.centreText }
            };
            for (const auto& [p, derived, text] : steps)
            {
                knob.setValue (p, juce::sendNotificationSync);
                const auto r = f.record (row - 1);
                // The raw field holds the knob position exactly, as a float.
                EXPECT_EQ (r.*c.raw, (float) p);
                EXPECT_NEAR (r.*c.derived, derived, 1e-6f);
                EXPECT_EQ (ServiceControlEntry::derivedText (r, kind), text);
                if (c.derived == &V::gainLeft)
                {
                    // gainRight mirrors gainLeft: 0 at knob 0, 4/3 at knob 1, and 1 at the centre.
                    EXPECT_NEAR (r.gainRight, p == 0.0 ? 0.0f : p == 1.0 ? 4.0f / 3.0f : 1.0f, 1e-6f);
                }
            }
            // Back at the centre the record is the untouched one again; the other rows never moved.
            const V centre, back = f.record (row - 1), untouched = f.record (2);
            EXPECT_EQ (std::memcmp (&back, &centre, sizeof (V)), 0);
            // Record 2 (row 3) is never turned here, so it must still equal the untouched record.
            EXPECT_EQ (std::memcmp (&untouched, &centre, sizeof (V)), 0);
        }

    // Double click returns a knob to the centre.
    auto& cutoff = f.knob (3, "cutoff");
    // The knob is moved off the centre first, so the double-click return value checked next is a
    // real change.
    cutoff.setValue (0.9, juce::sendNotificationSync);
    EXPECT_TRUE (cutoff.isDoubleClickReturnEnabled());
    EXPECT_EQ (cutoff.getDoubleClickReturnValue(), 0.5);
}

TEST (CalibrationDialog, RandomFromOneSeedGivesTheSameRecordsAndKeepsPan)
{
    DialogFixture f;
    auto& random = child<juce::Button> (*f.dialog, "calibrationRandom");
    auto& amount = child<KivKnobComponent> (*f.dialog, "calibrationAmount");
    // The amount knob starts at 0.2.
    EXPECT_EQ (amount.getValue(), 0.2);
    // Row 2 (record 1) gets a non-centre pan to show that RANDOM leaves pan untouched.
    f.knob (2, "pan").setValue (0.8, juce::sendNotificationSync);

    const auto randomWith = [&] (std::uint32_t seed)
    {
        // The seed must be set before each press for the same seed to give the same records.
        f.dialog->setRandomSeed (seed);
        pressButton (random);
        std::vector<VoiceTuning::Values> records;
        for (int i = 0; i < 6; ++i)
            records.push_back (f.record (i));
        return records;
    };

    const auto first = randomWith (1234);
    const auto again = randomWith (1234);
    const auto other = randomWith (99);
    ASSERT_EQ (first.size(), 6u);
    EXPECT_EQ (std::memcmp (first.data(), again.data(), sizeof (VoiceTuning::Values) * 6), 0);
    EXPECT_NE (std::memcmp (first.data(), other.data(), sizeof (VoiceTuning::Values) * 6), 0);

    std::set<float> distinct;
    for (int i = 0; i < 6; ++i)
    {
        const auto& r = first[(size_t) i];
        for (float v : { r.cutoff, r.detune1, r.detune2, r.attack, r.decay, r.release })
        {
            // With amount 0.2, every raw field must land between 0.4 and 0.6.
            EXPECT_GE (v, 0.4f);
            EXPECT_LE (v, 0.6f);
            distinct.insert (v);
        }
        EXPECT_EQ (r.pan, i == 1 ? 0.8f : 0.5f) << "RANDOM leaves pan alone";
        auto derived = r;
        derived.updateDerived();
        EXPECT_EQ (std::memcmp (&derived, &r, sizeof r), 0) << "derived fields follow";
        // The rows show what RANDOM wrote.
        EXPECT_EQ ((float) f.knob (i + 1, "release").getValue(), other[(size_t) i].release);
    }
    // More than 30 distinct values out of the 36 drawn rules out a generator that repeats one
    // value.
    EXPECT_GT (distinct.size(), 30u);

    // Amount 0 centres everything but pan; amount 1 may reach the ends.
    amount.setValue (0.0, juce::sendNotificationSync);
    const auto centred = randomWith (5);
    for (int i = 0; i < 6; ++i)
    {
        // At amount 0 each record must equal the default one with only pan kept and the derived
        // fields recomputed from it.
        auto expected = VoiceTuning::Values {};
        expected.pan = i == 1 ? 0.8f : 0.5f;
        expected.updateDerived();
        EXPECT_EQ (std::memcmp (&centred[(size_t) i], &expected, sizeof expected), 0) << i;
    }
    amount.setValue (1.0, juce::sendNotificationSync);
    float low = 1.0f, high = 0.0f;
    for (const auto& r : randomWith (6))
        for (float v : { r.cutoff, r.detune1, r.detune2, r.attack, r.decay, r.release })
            low = std::min (low, v), high = std::max (high, v);
    EXPECT_LT (low, 0.25f);
    EXPECT_GT (high, 0.75f);

    // Releasing RANDOM does nothing.
    const auto before = f.record (0);
    // The press is set without notifying, so only the release reaches the listeners, and the
    // record must stay as it was.
    random.setToggleState (true, juce::dontSendNotification);
    random.setToggleState (false, juce::sendNotification);
    const auto after = f.record (0);
    EXPECT_EQ (std::memcmp (&before, &after, sizeof before), 0);
}

TEST (CalibrationDialog, LayoutGivesOkAPlaceInTheTopLeftCorner)
{
    DialogFixture f;
    auto& d = *f.dialog;
    // Lays the dialog out again at its 1610 by 857 bounds.
    d.resized();
    // 857 high with six records: rows 131 high, one pixel apart.
    for (int i = 0; i < 6; ++i)
    {
        auto& row = child<juce::Component> (d, "calibrationRow" + juce::String (i + 1));
        // Rows start at y 66 on a 132 pitch: row 6 sits at 66 + 660 = 726, and its 131 pixels end
        // exactly at 857.
        EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 66 + i * 132, 1610, 131)) << i;
        EXPECT_TRUE (row.isVisible());
    }
    EXPECT_EQ (f.knob (1, "cutoff").getBounds(), juce::Rectangle<int> (200, 33, 131, 65));
    // Knob columns are 211 apart, so pan, the seventh, starts at 200 + 6 * 211 = 1466.
    EXPECT_EQ (f.knob (1, "pan").getBounds(), juce::Rectangle<int> (200 + 6 * 211, 33, 131, 65));
    EXPECT_EQ (child<juce::Component> (d, "calibrationRandom").getBounds(), juce::Rectangle<int> (1506, 8, 80, 50));
    EXPECT_EQ (child<juce::Component> (d, "calibrationAmount").getBounds(), juce::Rectangle<int> (1446, 8, 50, 50));

    auto& ok = child<juce::Component> (d, "calibrationOk");
    EXPECT_TRUE (ok.isVisible());
    EXPECT_FALSE (ok.getBounds().isEmpty());
    // OK must fit left of the first knob column (x 200) and above the first row (y 66).
    EXPECT_LE (ok.getRight(), 200);
    EXPECT_LE (ok.getBottom(), 66);
    // Only the dialog's direct children are checked for overlap with OK.
    for (auto* other : d.getChildren())
    {
        if (other != &ok)
        {
            EXPECT_FALSE (other->getBounds().intersects (ok.getBounds())) << other->getComponentID();
        }
    }
}

TEST (CalibrationDialog, OkClosesAtThePressAndPutsVtBack)
{
    ScopedHome home;
    home.keepFactoryBankOut();
    auto core = std::make_unique<KivCore>();
    std::unique_ptr<KivComponent> editor (static_cast<KivComponent*> (core->createEditor()));
    auto& s = editor->getSurface();
    const auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };
    const auto showing = [&s] { return findChildWithId (s, "calibrationDialog") != nullptr; };

    auto& vt = child<juce::Button> (s, "calibrationButton");
    vt.triggerClick();
    pump();
    ASSERT_TRUE (showing());
    // The dialog must be the surface's last child, which puts it in front of the others.
    EXPECT_EQ (s.getChildComponent (s.getNumChildComponents() - 1)->getComponentID(), "calibrationDialog");

    // A record changed behind the dialog's back (as a preset load does) shows on the next refresh.
    VoiceTuning::Values loaded;
    loaded.decay = 0.25f;
    loaded.updateDerived();
    // The record is written directly, as a preset load would, while the dialog is showing; closing
    // and reopening it must show the new decay on row 4.
    core->getEngine().getVoiceTunings().records[3]->store (loaded);
    vt.triggerClick();
    pump();
    EXPECT_FALSE (showing());
    vt.triggerClick();
    pump();
    ASSERT_TRUE (showing());
    EXPECT_EQ (child<KivKnobComponent> (s, "calibration4.decay").getValue(), 0.25);

    // OK acts at the pressButton and puts VT back.
    auto& ok = child<juce::Button> (s, "calibrationOk");
    // The dialog is gone at the press already, and the release that follows must not bring it
    // back.
    ok.setToggleState (true, juce::sendNotification);
    EXPECT_FALSE (showing());
    ok.setToggleState (false, juce::sendNotification);
    EXPECT_FALSE (showing());
    // OK also turns the VT button off, so the next VT click opens the dialog again.
    EXPECT_FALSE (vt.getToggleState());

    // With the dialog closed FX PANEL works again.
    auto& fx = child<juce::Button> (s, "fxPanelButton");
    fx.triggerClick();
    pump();
    EXPECT_NE (findChildWithId (s, "fxPanel"), nullptr);
    EXPECT_TRUE (core->getEngine().isFxPanelShown());

    // The next VT click shows the dialog again.
    vt.triggerClick();
    pump();
    EXPECT_TRUE (showing());
    EXPECT_TRUE (vt.getToggleState());

    editor.reset();
    core.reset();
}

TEST (CalibrationDialog, TheEngineKnowsWhileItIsOpen)
{
    ScopedHome home;
    home.keepFactoryBankOut();
    auto core = std::make_unique<KivCore>();
    std::unique_ptr<KivComponent> editor (static_cast<KivComponent*> (core->createEditor()));
    auto& s = editor->getSurface();
    // Holds a reference to the engine's flag, so each check below reads its current value after
    // the pump.
    const auto& open = SynthEngineInternals::shared (core->getEngine()).calibrationOpen;
    const auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };
    EXPECT_FALSE (open);

    auto& vt = child<juce::Button> (s, "calibrationButton");
    vt.triggerClick();
    pump();
    EXPECT_TRUE (open);
    vt.triggerClick();
    pump();
    EXPECT_FALSE (open);

    vt.triggerClick();
    pump();
    ASSERT_TRUE (open);
    auto& ok = child<juce::Button> (s, "calibrationOk");
    ok.setToggleState (true, juce::sendNotification);
    ok.setToggleState (false, juce::sendNotification);
    EXPECT_FALSE (open);

    // Closing the editor with the dialog open clears it too.
    for (int click = 0; click < 2 && ! open; ++click)
    {
        vt.triggerClick();
        pump();
    }
    ASSERT_TRUE (open);
    // Destroying the editor while the dialog is open must clear the flag without any further pump.
    editor.reset();
    EXPECT_FALSE (open);
}
