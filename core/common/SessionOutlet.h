#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

// What happened in a session, told in the order it happened.
struct SessionNews
{
    enum class Kind {
        RowRecorded,  // `row` was added to the reading table
        FrameShown,   // an input report completed a frame, now on the display;
                      // `row` is the row it recorded, or -1
        CableLost,    // the cable being read went while connected
        CableBack,    // a cable is listed again while still connected
        CableTrouble, // `text`: what goes wrong with the cable, naming its node
        Notice,       // `text`: what the user must be told (the window's box),
                      // told once the change that raised it is complete
        Logged,       // `text`: a line for the event log
    };
    SessionNews(Kind what, qsizetype rowNumber = -1, QString words = {})
        : kind(what), row(rowNumber), text(std::move(words))
    {}
    Kind kind;
    qsizetype row;
    QString text;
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
