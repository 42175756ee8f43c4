#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

// What happened in a session, told in the order it happened.
struct SessionNews
{
    enum class Kind {
        RowRecorded, // `row` was added to the reading table
        FrameShown,  // an input report completed a frame, now on the display;
                     // `row` is the row it recorded, or -1
    };
    Kind kind;
    qsizetype row = -1;
};

// The session's one outlet: each output of a program subscribes to it once
// and is told every piece of news, subscribers in the order they came. A
// subscriber may leave at any time, also while it is being told.
class SessionOutlet
{
public:
    using Subscriber = std::function<void(const SessionNews &)>;

    // The id to leave with.
    int subscribe(Subscriber subscriber);
    void unsubscribe(int id);
    void tell(const SessionNews &news);

private:
    struct Entry
    {
        int id;
        Subscriber subscriber; // empty once it left
    };
    std::vector<Entry> entries;
    int nextId = 1;
    int telling = 0; // nested tells in progress: entries are not erased then
};
