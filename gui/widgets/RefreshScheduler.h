#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <vector>

class QTimer;

// Puts the core's state on the screen. Parts of the window subscribe what
// brings them up to date; a change asks for a refresh, which comes when the
// event loop has handled what is pending, and at most 25 times a second.
// Parts that show many rows (the grid, the chart) subscribe capped: they are
// brought up to date in a refresh at least CappedInterval after their last
// one, so that rows arriving faster than the eye can follow are shown
// together, and at the latest MaxLag after they came. A capped part rides
// along with an earlier refresh when, at the pace refreshes come, waiting for
// the next would leave it more than MaxLag behind: the window then paints
// once for a frame and the rows it brought, where a timer of the cap's own
// would wake it and paint a second time. A user's command brings everything
// up to date now.
class RefreshScheduler : public QObject
{
public:
    static constexpr int Interval = 40;        // milliseconds between refreshes
    static constexpr int CappedInterval = 240; // milliseconds between capped ones
    // ... or as few as this when a refresh can take them along (below)
    static constexpr int MinCappedInterval = CappedInterval / 2;
    static constexpr int MaxLag = 250; // milliseconds

    explicit RefreshScheduler(QObject *parent = nullptr);

    // Subscribers are brought up to date in the order they subscribed.
    void subscribe(std::function<void()> refresh);
    // `behind` tells whether the part has something new to show.
    void subscribeCapped(std::function<void()> refresh, std::function<bool()> behind);
    void schedule();
    void refreshNow();

    // Whether a refresh brings the capped parts up to date: their last came
    // `sinceCapped` ago, the refresh before this one `sinceLast` ago.
    static bool cappedDue(qint64 sinceCapped, qint64 sinceLast);

private:
    struct Subscriber
    {
        std::function<void()> refresh;
        std::function<bool()> behind; // empty: not capped
    };
    void refreshPass(bool everything);
    static qint64 since(const QElapsedTimer &clock);

    // Both single-shot. `timer` runs the next refresh; `cappedTimer` brings the
    // capped parts up to date when no refresh comes in time.
    QTimer *timer;
    QTimer *cappedTimer;
    QElapsedTimer sinceRefresh;
    QElapsedTimer sinceCapped;
    std::vector<Subscriber> subscribers;
};
