/*
 * Tests MtsEspClient and the free MTS_ queries, first with no library and then with a fake master
 * library opened with dlopen. The fake's exported hooks report how many clients are registered and
 * set the master's presence, its scale name and its 128-note frequency table.
 */
#include "platform/mts/MtsEspClient.h"

#include <gtest/gtest.h>
#include <cmath>
#include <dlfcn.h>

TEST (MtsEspClient, WithoutLibraryAnswersNoMaster)
{
    MtsEspClient client ("/nonexistent/libMTS.so");
    EXPECT_FALSE (client.isLibraryLoaded());

    // A missing library and a null client both answer: no master, an empty name, and zero
    // retuning, even for notes outside 0 to 127.
    for (const MtsEspClient* c : { static_cast<const MtsEspClient*> (&client), static_cast<const MtsEspClient*> (nullptr) })
    {
        EXPECT_FALSE (MTS_HasMaster (c));
        EXPECT_STREQ (MTS_GetScaleName (c), "");
        for (int note : { 0, 60, 127, -1, 200 })
            EXPECT_EQ (MTS_RetuningInSemitones (c, note), 0.0);
    }
}

TEST (MtsEspClient, TalksToALoadedMaster)
{
    auto* fake = dlopen (KIV_FAKE_MTS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (fake, nullptr) << dlerror();
    auto registeredClients = reinterpret_cast<int (*)()> (dlsym (fake, "FakeMts_registeredClients"));
    auto setMaster = reinterpret_cast<void (*) (bool, const char*, const double*)> (dlsym (fake, "FakeMts_setMaster"));
    ASSERT_TRUE (registeredClients != nullptr && setMaster != nullptr);

    double hz[128];
    // Equal temperament with note 69 at 440 Hz; note 60 is raised half a semitone so that it reads
    // back as 0.5, and 61's zero frequency reads back as 0.
    for (int n = 0; n < 128; ++n)
        hz[n] = 440.0 * std::exp2 ((n - 69) / 12.0);
    hz[60] *= std::exp2 (0.5 / 12.0); // a quarter tone up
    hz[61] = 0.0;                     // unusable entry

    {
        MtsEspClient client (KIV_FAKE_MTS_LIBRARY);
        ASSERT_TRUE (client.isLibraryLoaded());
        // Constructing the client registers it with the master; leaving the scope unregisters it,
        // and the count drops to 0.
        EXPECT_EQ (registeredClients(), 1);

        // With no master, the table is ignored and the scale name is empty.
        setMaster (false, nullptr, hz);
        EXPECT_FALSE (MTS_HasMaster (&client));
        EXPECT_STREQ (MTS_GetScaleName (&client), "");

        setMaster (true, "Quarter C", hz);
        EXPECT_TRUE (MTS_HasMaster (&client));
        EXPECT_STREQ (MTS_GetScaleName (&client), "Quarter C");
        EXPECT_NEAR (MTS_RetuningInSemitones (&client, 60), 0.5, 1e-9);
        EXPECT_NEAR (MTS_RetuningInSemitones (&client, 69), 0.0, 1e-9);
        EXPECT_EQ (MTS_RetuningInSemitones (&client, 61), 0.0);
        EXPECT_EQ (MTS_RetuningInSemitones (&client, 128), 0.0);
    }

    EXPECT_EQ (registeredClients(), 0);
    dlclose (fake);
}
