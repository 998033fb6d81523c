#pragma once

#include "network/Chef.h"
#include "network/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace essais
{
/** A leader for the tests: listens on a port of 127.0.0.1 and keeps every member message, in
    the order they came, with the time each came. Read on the message thread. */
class ChefEspion : public brivane::reseau::Chef
{
public:
    explicit ChefEspion (int port) { EXPECT_TRUE (beginWaitingForSocket (port, brivane::reseau::adresse)) << port; }
    ~ChefEspion() override { stop(); }

    struct Recu
    {
        double ms; // juce::Time::getMillisecondCounterHiRes
        juce::var message;
    };

    int nombre (const juce::String& type) const { return (int) messages (type).size(); }

    /** The last message of this type; void when none came. */
    juce::var dernier (const juce::String& type) const
    {
        const auto m = messages (type);
        return m.empty() ? juce::var() : m.back();
    }

    std::vector<juce::var> messages (const juce::String& type) const
    {
        std::vector<juce::var> v;
        for (const auto& r : recus)
            if (r.message["type"].toString() == type)
                v.push_back (r.message);
        return v;
    }

    /** The messages of these types, with their times. */
    std::vector<Recu> deTypes (std::initializer_list<const char*> types) const
    {
        std::vector<Recu> v;
        for (const auto& r : recus)
            if (std::any_of (types.begin(), types.end(),
                             [&] (const char* t) { return r.message["type"].toString() == t; }))
                v.push_back (r);
        return v;
    }

    /** Sends to every client (message thread, where clients are deleted: the pointers hold
        past the lock). */
    void envoyerATous (const juce::var& message)
    {
        std::vector<Client*> tous;
        {
            const std::lock_guard<std::mutex> garde (verrou);
            for (auto& c : clients)
                tous.push_back (c.get());
        }
        for (auto* c : tous)
            c->envoyer (message);
    }

    std::vector<Recu> recus;

protected:
    struct ClientEspion : Client
    {
        using Client::Client;
        void messageReceived (const juce::MemoryBlock& message) override
        {
            static_cast<ChefEspion&> (chef).recus.push_back (
                { juce::Time::getMillisecondCounterHiRes(), brivane::reseau::lireMessage (message) });
            Client::messageReceived (message);
        }
    };

    std::unique_ptr<Client> creerClient() override { return std::make_unique<ClientEspion> (*this); }
};
} // namespace essais
