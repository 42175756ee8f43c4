#include "core/common/SessionOutlet.h"

#include <algorithm>

int SessionOutlet::subscribe(Subscriber subscriber)
{
    entries.push_back({nextId, std::move(subscriber)});
    return nextId++;
}

void SessionOutlet::unsubscribe(int id)
{
    for (Entry &entry : entries) {
        if (entry.id == id)
            entry.subscriber = nullptr;
    }
}

void SessionOutlet::tell(const SessionNews &news)
{
    ++telling;
    // By index: a subscriber may subscribe another, which hears the next news.
    const size_t count = entries.size();
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].subscriber)
            entries[i].subscriber(news);
    }
    if (--telling == 0)
        std::erase_if(entries, [](const Entry &entry) { return !entry.subscriber; });
}
