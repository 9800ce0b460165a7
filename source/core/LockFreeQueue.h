#pragma once

#include <atomic>

/** Single-producer single-consumer linked queue of copyable values.

    The producer allocates every node and also frees the nodes the consumer has
    passed, so the consumer never allocates or frees. Freed nodes are kept for
    reuse (up to maxSpareNodes), so a producer on the audio thread stops
    allocating once the queue has reached its working size. Exactly one thread
    may produce and one may consume at a time; the two may run concurrently.
    Callers with several producer threads must keep them from overlapping.

    Plain C++ on purpose: the thread-sanitizer test builds it without JUCE. */
template <typename T>
class LockFreeQueue
{
public:
    /** `reservedNodes` spare nodes are made now, so that a producer on the
        audio thread allocates nothing until that many values are in flight. */
    explicit LockFreeQueue (int reservedNodes = 0)
        : first (new Node())
    {
        divider.store (first);
        last.store (first);
        for (; numSpare < reservedNodes && numSpare < maxSpareNodes; ++numSpare)
        {
            auto* node = new Node();
            node->next = spare;
            spare = node;
        }
    }

    ~LockFreeQueue()
    {
        deleteChain (first);
        deleteChain (spare);
    }

    /** Producer side. Publishes a copy of `value`, then frees consumed nodes. */
    void produce (const T& value)
    {
        Node* node = spare;
        if (node != nullptr)
        {
            spare = node->next;
            --numSpare;
            node->value = value;
            node->next = nullptr;
        }
        else
        {
            node = new Node (value);
        }

        // Link before publishing: the consumer only follows `next` up to `last`.
        last.load()->next = node;
        last.exchange (node);

        reclaim();
    }

    /** Producer side, never allocating: false, and nothing queued, when no
        spare node is left (the queue holds as many as it was made for). */
    bool tryProduce (const T& value)
    {
        reclaim();
        if (spare == nullptr)
            return false;
        produce (value);
        return true;
    }

    /** Producer side: takes back the nodes the consumer has passed. */
    void reclaim()
    {
        while (first != divider.load())
        {
            auto* consumed = first;
            first = first->next;

            if (numSpare < maxSpareNodes)
            {
                consumed->next = spare;
                spare = consumed;
                ++numSpare;
            }
            else
            {
                delete consumed;
            }
        }
    }

    /** Consumer side. Copies the oldest value into `out`; false when empty. */
    bool consume (T& out)
    {
        auto* current = divider.load();

        if (current == last.load())
            return false;

        auto* next = current->next;
        out = next->value;
        // Only now may the producer reclaim `current`.
        divider.exchange (next);
        return true;
    }

    /** True when nothing is queued. Either side. */
    bool isEmpty() const { return divider.load() == last.load(); }

    /** Nodes in the chain, consumed ones not yet released included. Producer side (or a quiet queue). */
    int countNodes() const
    {
        int count = 0;
        for (auto* n = first; n != nullptr; n = n->next)
            ++count;
        return count;
    }

    static constexpr int maxSpareNodes = 1024;

private:
    struct Node
    {
        Node() = default;
        explicit Node (const T& v) : value (v) {}

        T value {};
        Node* next = nullptr;
    };

    static void deleteChain (Node* node)
    {
        while (node != nullptr)
        {
            auto* next = node->next;
            delete node;
            node = next;
        }
    }

    Node* first;                    // producer only
    Node* spare = nullptr;          // producer only: freed nodes kept for reuse
    int numSpare = 0;               // producer only
    std::atomic<Node*> divider;     // written by the consumer, read by the producer
    std::atomic<Node*> last;        // written by the producer, read by the consumer

    LockFreeQueue (const LockFreeQueue&) = delete;
    LockFreeQueue& operator= (const LockFreeQueue&) = delete;
};
