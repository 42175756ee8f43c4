#pragma once

#include "core/watch/Limits.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// When a frame was read from the cable (a replay's frame: when the replay
// says), taken once per frame: how far into the run, on a clock that only
// goes forward (for spans: an alarm's minimum duration, a capture's before
// and after), and the wall time (for what is written down).
struct ReadTime
{
    qint64 runMilliseconds = 0;
    qint64 wallMilliseconds = 0;
};

// What happened in a session, told in the order it happened. The news of
// one frame: the row it recorded, the frame, then each change of the alarm
// it made; all three carry when the frame was read.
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
        AlarmChanged, // `alarm`: raised or cleared, by the frame read `at`
                      // (or by new limits, a disconnect, a new table: now)
    };
    SessionNews(Kind what, qsizetype rowNumber = -1, QString words = {})
        : kind(what), row(rowNumber), text(std::move(words))
    {}
    SessionNews(Kind what, qsizetype rowNumber, const ReadTime &readAt) : kind(what), row(rowNumber), at(readAt) {}
    SessionNews(const AlarmChange &change, const ReadTime &readAt) : kind(Kind::AlarmChanged), at(readAt), alarm(change)
    {}
    Kind kind;
    qsizetype row = -1;
    QString text;
    ReadTime at;         // RowRecorded, FrameShown, AlarmChanged
    AlarmChange alarm{}; // AlarmChanged
};

// The session's one outlet: each output of a program subscribes to it once
// and is told every piece of news, subscribers in the order they came. A
// subscriber may leave at any time, also while it is being told (the
// closure running is not destroyed under it), and may subscribe others,
// who hear from the next piece of news on.
class SessionOutlet
{
public:
    using Subscriber = std::function<void(const SessionNews &)>;

private:
    struct Entry
    {
        Subscriber subscriber;
        bool gone = false;
    };

public:
    // A subscriber's place: it leaves when this ends (destroyed, or end()),
    // whether the outlet is still there or not.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(Subscription &&other) noexcept = default;
        Subscription &operator=(Subscription &&other) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        ~Subscription() { end(); }

        void end();
        bool active() const;

    private:
        friend class SessionOutlet;
        explicit Subscription(std::weak_ptr<Entry> subscribed) : entry(std::move(subscribed)) {}
        std::weak_ptr<Entry> entry;
    };

    SessionOutlet() = default;
    SessionOutlet(const SessionOutlet &) = delete;
    SessionOutlet &operator=(const SessionOutlet &) = delete;

    [[nodiscard]] Subscription subscribe(Subscriber subscriber);
    void tell(const SessionNews &news);

private:
    void eraseGone();

    // Shared with what runs them: an entry outlives a subscriber that
    // leaves, or subscribes another, while it is being told.
    std::vector<std::shared_ptr<Entry>> entries;
    int telling = 0; // nested tells in progress: entries are not erased then
};
