#pragma once

#include <QByteArray>
#include <QByteArrayList>

// Who may talk to the web side, decided from a request's own headers. The
// reading is read-only but not public: a page of another site must not read
// it through a visitor's browser, neither by opening the live feed (Origin)
// nor by a name of its own that resolves here (Host, DNS rebinding).
struct WebGate
{
    // Host names, besides IP literals, "localhost" and this machine's own
    // name, under which the server is reached.
    QByteArrayList names;
    // Origins ("https://dashboard.example:8443") whose pages may open the
    // live feed besides the server's own.
    QByteArrayList origins;

    // An empty Host is let through: only browsers need the check, and they
    // always send one.
    bool hostAllowed(const QByteArray &host) const;
    // No Origin is a program, not a page; otherwise the page must have come
    // from the host it asks, or from an origin named.
    bool originAllowed(const QByteArray &origin, const QByteArray &host) const;
};

// The credentials of an "Authorization: Bearer TOKEN" header (the scheme in
// any case), or empty.
QByteArray BearerOf(const QByteArray &authorization);
