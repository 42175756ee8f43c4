/*
 * Keeps subscribers as shared entries that are marked gone rather than erased while news is being
 * told. Entries are erased only when no tell is running, so the indexes being walked stay valid.
 */
#include "core/common/SessionOutlet.h"

#include <algorithm>

SessionOutlet::Subscription &SessionOutlet::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        // Leaves its own place before taking over the other's.
        end();
        entry = std::move(other.entry);
    }
    return *this;
}

void SessionOutlet::Subscription::end()
{
    // exchange clears entry first, so a second end does nothing.
    if (const std::shared_ptr<Entry> subscribed = std::exchange(entry, {}).lock())
        subscribed->gone = true;
}

bool SessionOutlet::Subscription::active() const
{
    const std::shared_ptr<Entry> subscribed = entry.lock();
    return subscribed && !subscribed->gone;
}

SessionOutlet::Subscription SessionOutlet::subscribe(Subscriber subscriber)
{
    // Erasing waits while a tell is running, because it would shift the indexes being walked.
    if (telling == 0)
        eraseGone();
    entries.push_back(std::make_shared<Entry>(Entry{std::move(subscriber)}));
    return Subscription(entries.back());
}

void SessionOutlet::tell(const SessionNews &news)
{
    ++telling;
    // By index, each entry held while it runs: a subscriber may subscribe
    // another (the list grows; the newcomer hears the next news) or leave.
    const size_t count = entries.size();
    for (size_t i = 0; i < count; ++i) {
        // The local copy keeps the entry alive even if a subscribe made inside the call
        // reallocates the vector.
        const std::shared_ptr<Entry> entry = entries[i];
        if (!entry->gone)
            entry->subscriber(news);
    }
    if (--telling == 0)
        eraseGone();
}

void SessionOutlet::eraseGone()
{
    std::erase_if(entries, [](const std::shared_ptr<Entry> &entry) { return entry->gone; });
}
